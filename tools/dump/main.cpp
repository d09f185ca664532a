// sostavo-dump [--password-file FILE] TABLE.DB: prints a Paradox table through the store, in the
// order of its block chain, as tab-separated text; a password-protected table with the password
// that sostavo-run would take (CommandLinePasswords.h). First line: one Name:T per field (Name:A:width for
// Alpha, Name:#:decimals for BCD); then one line per record. Blank fields print as \N, text as the raw bytes
// of the table's code page, numbers in the C locale. A table the store refuses prints the store's error on
// stderr and exits 1.
#include "data/Alias.h"
#include "data/Errors.h"
#include "data/store/ParadoxTable.h"

#include "../run/CommandLinePasswords.h"

#include <QFileInfo>
#include <QStringList>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

using namespace sostavo;

namespace
{

const QString DumpAlias = QStringLiteral("sostavo-dump");

// Day number (1 = 0001-01-01, proleptic Gregorian) to year, month, day; years before 1 are
// counted astronomically (0, -1, ...).
void civilFromDay(std::int64_t day, std::int64_t& y, unsigned& m, unsigned& d)
{
    // Years run from 1 March, so the leap day falls last and one formula fits the months. Day
    // 719163 gives z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp = 10: 1970-01-01.
    const std::int64_t z = day - 719163 + 719468; // days since 0000-03-01
    // An era is 400 years, 146097 days. Division truncates towards zero, so a negative z is first
    // moved down to reach the floor: z = -1 gives era -1 and doe 146096, not a negative doe.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365: one per 1460 days, given back per 36524-day
    // century. The last term keeps the era's final day, 146096, in year 399 instead of 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March = 0, and (153 * mp + 2) / 5 is the number of days before that
    // month: 31 for mp = 1, so doy 31 is 1 April.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0);
}

std::string formatDate(std::int64_t day)
{
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    civilFromDay(day, y, m, d);
    char buffer[48];
    // The sign is printed apart from the digits because %04 would count it in the width: year -1
    // comes out as -0001, not -001.
    std::snprintf(buffer, sizeof buffer, "%s%04" PRId64 "-%02u-%02u", y < 0 ? "-" : "", y < 0 ? -y : y, m, d);
    return buffer;
}

std::string formatTime(std::int64_t msecs)
{
    const std::int64_t seconds = msecs / 1000;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return buffer;
}

std::string formatTimestamp(double msecs)
{
    // Beyond ±1e17 ms (3 million years) the value is junk; print it as a number.
    if (!std::isfinite(msecs) || std::fabs(msecs) > 1e17) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.17g", msecs);
        return buffer;
    }
    const auto whole = static_cast<std::int64_t>(std::floor(msecs));
    std::int64_t day = whole / 86400000;
    std::int64_t rest = whole % 86400000;
    // A moment before day 0 leaves a negative rest, so a day is borrowed: -1 ms turns from day 0,
    // rest -1 into day -1, rest 86399999, and prints 0000-12-30 23:59:59.
    if (rest < 0) {
        rest += 86400000;
        --day;
    }
    return formatDate(day) + ' ' + formatTime(rest);
}

std::string formatFloat(double value)
{
    char buffer[64];
    // to_chars ignores the locale, and 17 significant digits are enough to read the same double
    // back (0.1 prints as 0.10000000000000001). It writes no terminating zero, hence the string
    // built up to result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 17);
    return std::string(buffer, result.ptr);
}

// A count of ten-thousandths with the field's number of decimals.
std::string formatDecimal(std::int64_t count, int decimals)
{
    const bool negative = count < 0;
    // Negating as unsigned is defined even for the lowest 64-bit value, whose magnitude no signed
    // number holds.
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    int shown = 4;
    while (shown > decimals) { // fewer decimals than the count holds: round half away from zero
        magnitude = (magnitude + 5) / 10;
        --shown;
    }
    std::uint64_t scale = 1;
    for (int i = 0; i < shown; ++i)
        scale *= 10;
    // A negative count that has come down to zero loses its minus: -4 with two decimals prints
    // 0.00.
    std::string text = negative && magnitude != 0 ? "-" : "";
    text += std::to_string(magnitude / scale);
    if (decimals > 0) {
        // The remainder has no leading zeros, so they are put back up to the digits shown;
        // decimals beyond the fourth are filled with zeros. A count of 10050 with six decimals
        // becomes 1.005000.
        std::string fraction = std::to_string(magnitude % scale);
        text += '.';
        text += std::string(static_cast<std::size_t>(shown) - fraction.size(), '0') + fraction;
        text += std::string(static_cast<std::size_t>(decimals - shown), '0');
    }
    return text;
}

std::string formatBytes(const QByteArray& bytes)
{
    return bytes.toHex().toStdString();
}

std::string fieldText(const paradox::FieldDef& field, const unsigned char* record,
                      const paradox::TextCodec& codec, const QString& tableName)
{
    if (field.isBlob())
        return "<blob>";
    const FieldValue value = paradox::decodeField(field, record, codec, tableName);
    switch (value.kind()) {
    case FieldValue::Kind::Null:
        return "\\N";
    case FieldValue::Kind::Text: {
        // The stored bytes, not a round trip through Unicode.
        const char* start = reinterpret_cast<const char*>(record + field.offset);
        // A text that fills its field has no closing zero byte, so the field's width bounds the
        // search as well.
        std::size_t length = 0;
        while (length < static_cast<std::size_t>(field.width) && start[length] != '\0')
            ++length;
        return std::string(start, length);
    }
    case FieldValue::Kind::Integer:
        return std::to_string(value.asInteger());
    case FieldValue::Kind::Float:
        return formatFloat(value.asFloat());
    case FieldValue::Kind::Currency:
        // A BCD field arrives as a Currency value too, with the decimals to show in its sizeByte;
        // other fields show all four.
        return formatDecimal(value.asCurrency().count(),
                             field.type == paradox::FieldType::Bcd ? field.sizeByte : 4);
    case FieldValue::Kind::Date:
        return formatDate(value.asDate().day);
    case FieldValue::Kind::Time:
        return formatTime(value.asTime().msecs);
    case FieldValue::Kind::Timestamp:
        return formatTimestamp(value.asTimestamp().msecs);
    case FieldValue::Kind::Logical:
        return value.asLogical() ? "1" : "0";
    case FieldValue::Kind::Bytes:
        return formatBytes(value.asBytes());
    }
    return "\\N";
}

std::string headerLine(const paradox::TableHeader& header, const paradox::TextCodec& codec)
{
    std::string line;
    for (const paradox::FieldDef& field : header.fields) {
        if (!line.empty())
            line += '\t';
        // Names go out in the table's code page, like the text of the records; one that the codec
        // cannot encode is written as UTF-8.
        QByteArray name;
        if (!codec.encode(field.name, name))
            name = field.name.toUtf8();
        line += name.toStdString();
        line += ':';
        line += paradox::typeLetter(field.type);
        if (field.type == paradox::FieldType::Alpha || field.type == paradox::FieldType::Bcd)
            line += ':' + std::to_string(field.sizeByte);
    }
    return line;
}

// An Error thrown here goes up to main, and the lines still gathered in out are lost with it: a
// failure before the first write leaves stdout empty.
int dump(const QString& path, std::shared_ptr<PasswordSource> passwords)
{
    const QFileInfo info(path);
    overrideAlias(DumpAlias, info.absolutePath());
    ParadoxTable table(DumpAlias, info.fileName(), QString());
    // The password source must be in place before SetActive opens the table.
    table.UsePasswords(std::move(passwords));
    table.SetActive(true);

    const paradox::TableHeader& header = table.header();
    const paradox::TextCodec& codec = table.textCodec();
    std::string out = headerLine(header, codec);
    out += '\n';

    table.First();
    const int count = table.RecordCount();
    for (int i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const unsigned char*>(table.currentRecordBytes().data());
        for (std::size_t f = 0; f < header.fields.size(); ++f) {
            if (f > 0)
                out += '\t';
            out += fieldText(header.fields[f], record, codec, table.TableName());
        }
        out += '\n';
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        table.Next();
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString passwordFile;
    QStringList tables;
    bool usage = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // The option takes the next word whatever it is. As the last word, or given a second time,
        // it falls through to the "--" branch and counts as wrong usage.
        if (word == QLatin1String("--password-file") && i + 1 < arguments.size() && passwordFile.isEmpty())
            passwordFile = arguments[++i];
        else if (word.startsWith(QLatin1String("--password-file=")) && passwordFile.isEmpty())
            passwordFile = word.section(QLatin1Char('='), 1);
        else if (word.startsWith(QLatin1String("--")))
            usage = true;
        else
            tables << word;
    }
    // Without a password file only a lone table name is valid, so the last test also catches an
    // empty value, as in "--password-file= T.DB".
    if (usage || tables.size() != 1 || (passwordFile.isEmpty() && arguments.size() > 1)) {
        std::fprintf(stderr, "uso: sostavo-dump [--password-file FILE] TABELLA.DB\n\n%s",
                     cli::passwordUsageText().toLocal8Bit().constData());
        return 2;
    }
    try {
        QString error;
        std::shared_ptr<cli::CommandLinePasswords> passwords =
            cli::CommandLinePasswords::create(passwordFile, error);
        if (!passwords) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        return dump(tables[0], std::move(passwords));
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
