// sostavo-bench-pxlib DIR OLD NEW: the pxlib baseline. Makes the run's code replacements in the
// tables of DIR (articles with invoicing and stamp-duty settings, price lists, customers) and
// rebuilds the gross prices from the net ones (from-net mode, 2 decimals), reading and updating
// every record through pxlib: PX_get_record, PX_get_data_* / PX_put_data_*, PX_put_recordn.
// Prints the same summary lines as sostavo-run, so a script can check both did the same work.
//
// The price lists find their article through a hash map filled while the articles are walked:
// pxlib has no key search of its own. Each table is flushed to disk when it is done, as the
// run flushes each section.
//
// pxlib is GPL: it is linked by this benchmark only, never by the program.
extern "C" {
#include <paradox.h>
}

#include "data/values/Currency.h"
#include "data/values/FieldValue.h"
#include "pricing/FArrotondamento.h"
#include "pricing/GrossPrice.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{

using sostavo::Currency;

constexpr int Decimals = 2;

[[noreturn]] void die(const std::string& text)
{
    std::fprintf(stderr, "sostavo-bench-pxlib: %s\n", text.c_str());
    std::exit(1);
}

void onError(pxdoc_t*, int type, const char* message, void*)
{
    if (type != PX_Warning)
        die(message);
}

// One table opened read-write through pxlib, with its fields located by name.
class PxTable
{
  public:
    explicit PxTable(const std::string& path)
    {
        m_file = std::fopen(path.c_str(), "rb+");
        m_doc = PX_new3(onError, nullptr, nullptr, nullptr, nullptr);
        if (!m_file || !m_doc || PX_open_fp(m_doc, m_file) < 0)
            die("cannot open " + path);
        const int n = PX_get_num_fields(m_doc);
        const pxfield_t* fields = PX_get_fields(m_doc);
        int offset = 0;
        for (int i = 0; i < n; ++i) {
            m_fields.push_back({fields[i].px_fname ? fields[i].px_fname : "", offset, fields[i].px_flen});
            offset += fields[i].px_flen;
        }
        m_record.resize(static_cast<size_t>(PX_get_recordsize(m_doc)));
    }
    // The changes reach the disk before the table is let go, as the run's do at the end of
    // each section.
    ~PxTable()
    {
        PX_close(m_doc);
        PX_delete(m_doc);
        if (std::fflush(m_file) != 0 || fdatasync(fileno(m_file)) != 0)
            die("cannot flush a table");
        std::fclose(m_file);
    }
    PxTable(const PxTable&) = delete;
    PxTable& operator=(const PxTable&) = delete;

    int count() const { return PX_get_num_records(m_doc); }

    struct Field {
        std::string name;
        int offset;
        int length;
    };
    const Field& field(const char* name) const
    {
        for (const Field& f : m_fields)
            if (f.name == name)
                return f;
        die(std::string("no field ") + name);
    }

    void read(int recno)
    {
        if (!PX_get_record(m_doc, recno, m_record.data()))
            die("cannot read record " + std::to_string(recno));
    }
    void write(int recno)
    {
        if (PX_put_recordn(m_doc, m_record.data(), recno) < 0)
            die("cannot write record " + std::to_string(recno));
    }

    // The alpha value, empty for a blank field.
    std::string alpha(const Field& f)
    {
        char* value = nullptr;
        if (PX_get_data_alpha(m_doc, m_record.data() + f.offset, f.length, &value) <= 0 || !value)
            return {};
        std::string result(value);
        m_doc->free(m_doc, value);
        return result;
    }
    void setAlpha(const Field& f, const std::string& value)
    {
        PX_put_data_alpha(m_doc, m_record.data() + f.offset, f.length, const_cast<char*>(value.c_str()));
    }
    bool number(const Field& f, double& value)
    {
        return PX_get_data_double(m_doc, m_record.data() + f.offset, f.length, &value) > 0;
    }
    void setNumber(const Field& f, double value)
    {
        PX_put_data_double(m_doc, m_record.data() + f.offset, f.length, value);
    }

  private:
    std::FILE* m_file = nullptr;
    pxdoc_t* m_doc = nullptr;
    std::vector<Field> m_fields;
    std::vector<char> m_record;
};

// The gross price from the net one as the run's from-net mode makes it: net times the rounded
// multiplier to the nearest ten-thousandth, then rounded to the decimals. A blank net leaves the
// gross price only rounded; both blank fails, as it does in the run.
void grossFromNet(PxTable& t, const PxTable::Field& netField, const PxTable::Field& grossField,
                  Currency multiplier)
{
    double net = 0;
    double gross = 0;
    if (t.number(netField, net)) {
        const long double count = std::nearbyint(static_cast<long double>(net) * multiplier.count());
        gross = static_cast<double>(count) / Currency::Scale;
    } else if (!t.number(grossField, gross)) {
        die("a record with both prices blank");
    }
    t.setNumber(grossField, sostavo::Arrotonda(Decimals, gross));
}

void scanCodes(PxTable& t, std::initializer_list<const char*> names, const std::string& oldCode,
               const std::string& newCode)
{
    std::vector<const PxTable::Field*> fields;
    for (const char* name : names)
        fields.push_back(&t.field(name));
    const int n = t.count();
    for (int i = 0; i < n; ++i) {
        t.read(i);
        for (const PxTable::Field* f : fields) {
            if (t.alpha(*f) != oldCode)
                continue;
            t.setAlpha(*f, newCode);
            t.write(i);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: sostavo-bench-pxlib DIR OLD NEW\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string oldCode = argv[2];
    const std::string newCode = argv[3];
    PX_boot();

    Currency newRate;
    {
        PxTable codes(dir + "/tabcodiva.DB");
        const auto& code = codes.field("Codice");
        const auto& rate = codes.field("Percentuale");
        for (int i = 0; i < codes.count(); ++i) {
            codes.read(i);
            double percent = 0;
            if (codes.alpha(code) == newCode && codes.number(rate, percent))
                newRate = sostavo::FieldValue::floating(percent).toCurrency();
        }
    }
    const Currency multiplier = sostavo::multiplierOf(newRate);
    const double newRateValue = static_cast<double>(newRate.count()) / Currency::Scale;

    // Articles; the code of every article is kept for the price lists.
    std::unordered_map<std::string, bool> articleFollows; // code -> under the old or new code now
    int articlesChanged = 0;
    int articleCount = 0;
    {
        PxTable t(dir + "/mgart.DB");
        const auto& code = t.field("Codice");
        const auto& vat = t.field("CodiceIva");
        const auto& net = t.field("Prezzounitario");
        const auto& gross = t.field("Prezzoivato");
        articleCount = t.count();
        articleFollows.reserve(static_cast<size_t>(articleCount));
        for (int i = 0; i < articleCount; ++i) {
            t.read(i);
            std::string current = t.alpha(vat);
            if (current == oldCode) {
                grossFromNet(t, net, gross, multiplier);
                t.setAlpha(vat, newCode);
                t.write(i);
                ++articlesChanged;
                current = newCode;
            }
            articleFollows.emplace(t.alpha(code), current == oldCode || current == newCode);
        }
    }
    {
        PxTable t(dir + "/Dati_Fatturazione.DB");
        scanCodes(t, {"IvaSpeseTrasporto", "IvaSpeseIncasso"}, oldCode, newCode);
    }
    {
        PxTable t(dir + "/Bolli.DB");
        scanCodes(t, {"CodiceIVABolli", "CodiceIVASpesePostali"}, oldCode, newCode);
    }

    int rowsChanged = 0;
    int rowCount = 0;
    {
        PxTable t(dir + "/MGLis.DB");
        const auto& article = t.field("Codice_Articolo");
        const auto& rate = t.field("Percentuale_IVA");
        const auto& net = t.field("Prezzo_Listino");
        const auto& gross = t.field("Prezzo_Listino_Ivato");
        rowCount = t.count();
        for (int i = 0; i < rowCount; ++i) {
            t.read(i);
            const auto found = articleFollows.find(t.alpha(article));
            if (found == articleFollows.end() || !found->second)
                continue;
            grossFromNet(t, net, gross, multiplier);
            t.setNumber(rate, newRateValue);
            t.write(i);
            ++rowsChanged;
        }
    }

    int customersChanged = 0;
    int customerCount = 0;
    {
        PxTable t(dir + "/CGAna.DB");
        const auto& vat = t.field("Esenzioneiva");
        customerCount = t.count();
        for (int i = 0; i < customerCount; ++i) {
            t.read(i);
            if (t.alpha(vat) != oldCode)
                continue;
            t.setAlpha(vat, newCode);
            t.write(i);
            ++customersChanged;
        }
    }

    std::printf("articoli %d/%d\nlistini %d/%d\nclienti %d/%d\n", articlesChanged, articleCount, rowsChanged,
                rowCount, customersChanged, customerCount);
    return 0;
}
