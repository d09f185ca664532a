// The recomputation on doubles against the general one, with the Paradox codec's own storage rules
// for two floating-point fields (N and $ keep a value alike). For every case both must write the
// same fields with the same bytes, and the one on doubles must answer nothing exactly where the
// general one raises an error (the caller then takes the general one, which raises it). The cases
// walk every mode, every number of decimals and a table of rates over the prices where a rounding
// step turns, then a long random sweep with a fixed seed.
#include "data/paradox/Codec.h"
#include "pricing/DoublePrices.h"
#include "pricing/GrossPrice.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace sostavo
{
namespace
{

using Price = std::optional<double>; // nullopt: the field is blank
constexpr PriceMode Modes[] = {PriceMode::FromNet, PriceMode::Separation, PriceMode::KeepGross};
constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

const paradox::TextCodec& codec()
{
    static const auto codec = [] {
        paradox::TableHeader header;
        header.fileVersion = 0x0C;
        header.sortOrderName = QStringLiteral("ANSIINTL");
        header.dosCodePage = 1252;
        return paradox::TextCodec::forHeader(header);
    }();
    return *codec;
}

paradox::FieldDef floatField(const char* name, paradox::FieldType type)
{
    paradox::FieldDef field;
    field.name = QString::fromLatin1(name);
    field.type = type;
    field.sizeByte = 8;
    field.width = 8;
    return field;
}

// The 8 bytes of a field holding price as they lie in a record: the sign-flipped big-endian
// double (a negative zero and any NaN as they are), all zeros for a blank.
std::array<unsigned char, 8> fieldBytes(Price price)
{
    std::array<unsigned char, 8> bytes{};
    if (!price)
        return bytes;
    auto u = std::bit_cast<std::uint64_t>(*price);
    u = (u >> 63) ? ~u : (u | (std::uint64_t{1} << 63));
    for (int i = 7; i >= 0; --i, u >>= 8)
        bytes[static_cast<std::size_t>(i)] = static_cast<unsigned char>(u & 0xFF);
    return bytes;
}

std::string describe(Price price)
{
    if (!price)
        return "blank";
    std::ostringstream out;
    out.precision(17);
    out << *price << " [" << std::hex << std::bit_cast<std::uint64_t>(*price) << "]";
    return out.str();
}

const char* modeName(PriceMode mode)
{
    switch (mode) {
    case PriceMode::FromNet:
        return "from net";
    case PriceMode::Separation:
        return "separation";
    case PriceMode::KeepGross:
        return "keep gross";
    }
    return "?";
}

// The bytes a write leaves in a field, or none when the field is not written.
using Written = std::optional<std::array<unsigned char, 8>>;

// What a recomputation leaves: an error, or the bytes written into each field.
struct Outcome {
    bool failed = false;
    Written net;
    Written gross;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string hex(const Written& bytes)
{
    if (!bytes)
        return "unwritten";
    std::ostringstream out;
    out << std::hex;
    for (const unsigned char b : *bytes)
        out << (b >> 4) << (b & 15);
    return out.str();
}

class EqualityProof
{
  public:
    explicit EqualityProof(paradox::FieldType type)
        : m_net(floatField("Prezzo", type)),
          m_gross(floatField("Ivato", type)), m_storage{ruleOf(m_net), ruleOf(m_gross)}
    {
    }

    void check(Price net, Price gross, Currency newRate, Currency oldRate, int decimals, PriceMode mode)
    {
        ++m_cases;
        const FieldRead netRead = readOf(m_net, net);
        const FieldRead grossRead = readOf(m_gross, gross);

        Outcome general;
        try {
            const PriceWrites writes =
                Recompute(netRead, grossRead, m_storage, newRate, oldRate, decimals, mode);
            if (writes.net)
                general.net = encode(m_net, *writes.net);
            if (writes.gross)
                general.gross = encode(m_gross, *writes.gross);
        } catch (const std::exception&) {
            general.failed = true;
        }

        Outcome onDoubles;
        const std::optional<DoublePriceWrites> writes =
            RecomputeDoubles(netRead, grossRead, newRate, oldRate, decimals, mode);
        if (!writes) {
            onDoubles.failed = true;
        } else {
            if (writes->net)
                onDoubles.net = encode(m_net, FieldValue::floating(*writes->net));
            if (writes->gross)
                onDoubles.gross = encode(m_gross, FieldValue::floating(*writes->gross));
        }

        m_failures += general.failed;
        if (general == onDoubles)
            return;
        if (++m_mismatches <= 10)
            ADD_FAILURE() << modeName(mode) << ", " << decimals << " decimals, new rate count "
                          << newRate.count() << ", old rate count " << oldRate.count() << ", net "
                          << describe(net) << ", gross " << describe(gross) << ": general "
                          << (general.failed ? "fails" : "writes") << ", on doubles "
                          << (onDoubles.failed ? "no answer" : "writes") << " (net " << hex(general.net)
                          << " / " << hex(onDoubles.net) << ", gross " << hex(general.gross) << " / "
                          << hex(onDoubles.gross) << ")";
    }

    long cases() const { return m_cases; }
    long failures() const { return m_failures; }
    long mismatches() const { return m_mismatches; }

  private:
    static StorageRule ruleOf(const paradox::FieldDef& field)
    {
        return [&field](const FieldValue& value) {
            return paradox::storedFieldValue(field, value, codec(), QStringLiteral("prova.DB"));
        };
    }
    static FieldRead readOf(const paradox::FieldDef& field, Price price)
    {
        const std::array<unsigned char, 8> bytes = fieldBytes(price);
        return FieldRead::of([&] { return paradox::decodeField(field, bytes.data(), codec()); });
    }
    static Written encode(const paradox::FieldDef& field, const FieldValue& value)
    {
        std::array<unsigned char, 8> bytes{};
        paradox::encodeFieldInto(field, value, codec(), QStringLiteral("prova.DB"), bytes.data());
        return bytes;
    }

    paradox::FieldDef m_net;
    paradox::FieldDef m_gross;
    PriceStorage m_storage;
    long m_cases = 0;
    long m_failures = 0;
    long m_mismatches = 0;
};

Currency countOf(std::int64_t count)
{
    return Currency::fromCount(count);
}

// Rates: the usual Italian ones, some with odd decimals, ones whose multiplier rounds at a tie,
// a negative one whose multiplier is zero (a division by zero), and the extreme counts.
const std::vector<Currency>& rates()
{
    static const std::vector<Currency> list = {countOf(0),
                                               countOf(40000),
                                               countOf(50000),
                                               countOf(100000),
                                               countOf(200000),
                                               countOf(210000),
                                               countOf(220000),
                                               countOf(41250),
                                               countOf(1000000),
                                               countOf(1),
                                               countOf(33333),
                                               countOf(123456),
                                               countOf(999999),
                                               countOf(41350),
                                               countOf(-40000),
                                               countOf(-1000000),
                                               countOf(-999950),
                                               countOf(1000000000),
                                               countOf(std::numeric_limits<std::int64_t>::max()),
                                               countOf(std::numeric_limits<std::int64_t>::min())};
    return list;
}

double decimalValue(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// A value with its neighbours: the doubles one and two steps away on either side.
void addWithNeighbours(std::vector<Price>& out, double value)
{
    double below = value;
    double above = value;
    out.push_back(value);
    for (int i = 0; i < 2; ++i) {
        below = std::nextafter(below, -Inf);
        above = std::nextafter(above, Inf);
        out.push_back(below);
        out.push_back(above);
    }
}

// The prices where a step turns for a number of decimals: the halves at those decimals and at
// four (the rounding to ten-thousandths) with the doubles around them and the smallest amounts at
// those decimals; the limits of a Currency and of the exact doubles of a count, zeros of both
// signs, extremes, NaN and the infinities, each also negated; and a blank.
std::vector<Price> boundaryPrices(int decimals)
{
    std::vector<Price> values;
    const char* const wholes[] = {"0", "1", "12", "99999", "4503599"};
    for (const int places : {decimals, 4}) {
        for (const char* whole : wholes) {
            // whole + 5 × 10^−(places+1): exactly a half at that many places
            addWithNeighbours(values,
                              decimalValue(std::string(whole) + "." + std::string(places, '0') + "5"));
            if (places > 0)
                addWithNeighbours(
                    values, decimalValue(std::string(whole) + "." + std::string(places - 1, '0') + "1"));
        }
    }
    for (const double special :
         {0.0, 1.0, 9.99, 83.33, 100.0, 1.22, 0.1, 1e-300, 1e20, 1e300,
          922337203685477.5807, // the largest Currency
          922337203685477.5808, // 2^63 ten-thousandths: just beyond it
          900719925474.0992,    // 2^53 ten-thousandths: the end of the exact doubles of a count
          std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
          std::numeric_limits<double>::denorm_min()})
        addWithNeighbours(values, special);
    const std::size_t positives = values.size();
    for (std::size_t i = 0; i < positives; ++i)
        values.push_back(-*values[i]);
    values.push_back(Inf);
    values.push_back(-Inf);
    values.push_back(NaN);
    values.push_back(-NaN);
    values.push_back(std::nullopt);
    return values;
}

// Prices whose product or quotient by a multiplier lands on or next to a half count: the
// neighbours of count ÷ multiplier (from the net) and of count × multiplier (taking the VAT out),
// for counts at the halves of each number of decimals up to four.
std::vector<Price> multiplierPrices(Currency multiplier)
{
    std::vector<Price> values;
    const double m = static_cast<double>(multiplier.count());
    if (m == 0)
        return values;
    for (const double count :
         {1.0, 5.0, 50.0, 500.0, 5000.0, 15.0, 125.0, 12345.0, 99995.0, 1234565.0, 123456785.0}) {
        for (const double offset : {-0.5, 0.0, 0.5}) {
            addWithNeighbours(values, (count + offset) / m);
            // a gross whose count divided by the multiplier gives count + offset ten-thousandths
            const double dividend = std::nearbyint((count + offset) * m / 10000.0);
            for (const double d : {dividend - 1, dividend, dividend + 1})
                values.push_back(d / 10000.0);
        }
    }
    return values;
}

// The nets to try with a gross in the separation: blank, unusable ones, and the count the
// separation takes out of that gross and its neighbours, so that the comparison with the stored
// net goes both ways.
std::vector<Price> netsForSeparation(Price gross, Currency oldRate)
{
    std::vector<Price> nets = {std::nullopt, NaN, 0.0};
    if (!gross)
        return nets;
    try {
        const Currency taken = divide(FieldValue::floating(*gross), multiplierOf(oldRate)).toCurrency();
        const double net = FieldValue::currency(taken).toFloat();
        nets.push_back(net);
        nets.push_back(std::nextafter(net, -Inf));
        nets.push_back(std::nextafter(net, Inf));
        nets.push_back(net + 0.00005);
        nets.push_back(net - 0.00005);
    } catch (const std::exception&) {
    }
    return nets;
}

TEST(DoublePrices, EqualToTheGeneralRecomputationAtEveryBoundary)
{
    const std::vector<Price> fewGross = {std::nullopt, 1.005, -0.0, NaN};
    const std::vector<Currency>& all = rates();
    EqualityProof proof(paradox::FieldType::Number);
    for (int decimals = 0; decimals <= 10; ++decimals) {
        const std::vector<Price> prices = boundaryPrices(decimals);
        for (std::size_t r = 0; r < all.size(); ++r) {
            const Currency rate = all[r];
            std::vector<Price> byRate = prices;
            for (const Price& p : multiplierPrices(multiplierOf(rate)))
                byRate.push_back(p);
            for (const Price& price : byRate) {
                // from the net: every net with a few grosses, every gross with a blank net
                for (const Price& gross : fewGross)
                    proof.check(price, gross, rate, Currency{}, decimals, PriceMode::FromNet);
                proof.check(std::nullopt, price, rate, Currency{}, decimals, PriceMode::FromNet);
                // keeping the gross: the net is never read
                proof.check(std::nullopt, price, rate, Currency{}, decimals, PriceMode::KeepGross);
                proof.check(NaN, price, rate, Currency{}, decimals, PriceMode::KeepGross);
                // the separation with this rate as the old one, towards itself and the next two
                for (std::size_t k = 0; k < 3; ++k)
                    proof.check(std::nullopt, price, all[(r + k) % all.size()], rate, decimals,
                                PriceMode::Separation);
                for (const Price& net : netsForSeparation(price, rate))
                    proof.check(net, price, countOf(220000), rate, decimals, PriceMode::Separation);
            }
        }
    }
    // The decimals a run refuses: the general recomputation raises its error, so no answer.
    for (const int decimals : {-1, 11})
        for (const PriceMode mode : Modes)
            proof.check(1.0, 1.22, countOf(220000), countOf(200000), decimals, mode);

    EXPECT_EQ(proof.mismatches(), 0) << "of " << proof.cases() << " cases";
    EXPECT_GT(proof.failures(), 0); // the errors were reached too
}

// Prices of every sort: decimal amounts of up to six decimals, halves and their neighbours, any
// bit pattern (NaN, infinities and subnormals among them), small whole numbers, blanks.
Price randomPrice(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> sort(0, 9);
    switch (sort(random)) {
    case 0:
        return std::nullopt;
    case 1:
    case 2: {
        const auto bits = random();
        return std::bit_cast<double>(bits);
    }
    case 3: {
        std::uniform_int_distribution<int> whole(-1000, 1000);
        return static_cast<double>(whole(random));
    }
    case 4:
    case 5: {
        std::uniform_int_distribution<int> decimals(0, 10);
        std::uniform_int_distribution<std::int64_t> whole(-100000, 100000);
        const int d = decimals(random);
        const double half = static_cast<double>(whole(random)) + 5 * std::pow(10.0, -(d + 1));
        std::uniform_int_distribution<int> steps(-3, 3);
        double value = half;
        for (int s = steps(random); s != 0; s += s > 0 ? -1 : 1)
            value = std::nextafter(value, s > 0 ? Inf : -Inf);
        return value;
    }
    default: {
        std::uniform_int_distribution<std::int64_t> count(-10'000'000'000, 10'000'000'000);
        std::uniform_int_distribution<int> decimals(0, 6);
        return static_cast<double>(count(random)) / std::pow(10.0, decimals(random));
    }
    }
}

Currency randomRate(std::mt19937_64& random)
{
    std::uniform_int_distribution<int> sort(0, 3);
    switch (sort(random)) {
    case 0: {
        std::uniform_int_distribution<std::size_t> index(0, rates().size() - 1);
        return rates()[index(random)];
    }
    case 1: {
        std::uniform_int_distribution<std::int64_t> count(-2'000'000, 2'000'000);
        return countOf(count(random));
    }
    default: {
        std::uniform_int_distribution<std::int64_t> count(0, 1'000'000);
        return countOf(count(random));
    }
    }
}

TEST(DoublePrices, EqualToTheGeneralRecomputationOnARandomSweep)
{
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<int> decimals(0, 10);
    std::uniform_int_distribution<int> mode(0, 2);
    EqualityProof number(paradox::FieldType::Number);
    EqualityProof money(paradox::FieldType::Money);
    for (int i = 0; i < 1'200'000; ++i) {
        EqualityProof& proof = (i & 1) ? money : number;
        const Price gross = randomPrice(random);
        // The net is now and then the gross without its VAT, which the separation compares with.
        Price net = randomPrice(random);
        if (gross && std::isfinite(*gross) && (i % 7) == 0)
            net = std::nearbyint(*gross / 1.22 * 10000) / 10000;
        proof.check(net, gross, randomRate(random), randomRate(random), decimals(random),
                    Modes[static_cast<std::size_t>(mode(random))]);
    }
    EXPECT_EQ(number.mismatches() + money.mismatches(), 0)
        << "of " << number.cases() + money.cases() << " cases";
}

} // namespace
} // namespace sostavo
