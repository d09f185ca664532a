#pragma once
// A small invoicing database in a temporary folder, the data module on it, and a scripted view:
// what every run test starts from. The tables are written with the fixture writer from specs a
// test fills in; after a run the files are read back with fresh table handles.
#include "FakeView.h"

#include "data/DM_Tutto.h"
#include "data/values/FieldValue.h"
#include "fixture/Schemas.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <vector>

namespace sostavo
{

// Readable failures: gtest prints field values through this.
void PrintTo(const FieldValue& value, std::ostream* out);

namespace test
{

using Row = std::map<QString, FieldValue>;

FieldValue txt(const char* text);
FieldValue num(double value);
inline const FieldValue blank{};

class RunDatabase
{
  public:
    RunDatabase();
    ~RunDatabase();

    // The tables as they will be written; the VAT table starts with a few codes (see the .cpp).
    fixture::TableSpec codIva;
    fixture::TableSpec mgart;
    fixture::TableSpec mglis;
    fixture::TableSpec cgana;
    fixture::TableSpec datiFatturazione;
    fixture::TableSpec bolli;
    fixture::TableSpec tabgenerale;

    void addCode(const char* code, const char* description, FieldValue rate);
    void addArticle(const char* code, FieldValue vatCode, FieldValue net = {}, FieldValue gross = {});
    void addListRow(const char* article, const char* list, FieldValue rate, FieldValue net = {},
                    FieldValue gross = {});
    void addCustomer(const char* code, FieldValue vatCode);
    void addInvoicing(const char* division, FieldValue transport, FieldValue collection);
    void addStamp(FieldValue stamp, FieldValue postal);

    // Writes the seven files, points the alias "Vusk" at the folder and creates the data module.
    void write();

    // Types the two codes as the code boxes take them: each is looked up in the VAT table (opened
    // and refreshed) and its description, when there is one, fills the box beside it.
    void typeCodes(const QString& oldCode, const QString& newCode);
    // Ticks a section, with its "Importo ivato" box when grossToo, and enables the radio buttons
    // as the window does when a gross box is ticked.
    void tickArticles(bool grossToo = false);
    void tickPriceLists(bool grossToo = false);
    void tickCustomers();
    void chooseFromNet();
    void chooseSeparation();
    void chooseKeepingGross();
    void setDecimals(const QString& text);

    void run(); // runReplacement on the data module with the view

    QString path(const QString& fileName) const;
    QByteArray fileBytes(const QString& fileName) const;
    std::map<QString, QByteArray> allFileBytes() const; // the seven .DB files by name

    // Every record of a table in its walk order, read back from the file with a fresh handle.
    std::vector<Row> read(const QString& fileName, const QString& indexFieldNames = {}) const;
    // The raw bytes of every record, in the same order.
    std::vector<QByteArray> recordBytes(const QString& fileName, const QString& indexFieldNames = {}) const;

    QTemporaryDir dir;
    std::unique_ptr<TDMTutto> dm;
    FakeView view;
};

// Articles, price lists and customers with prices (A1 and A3 under 20, A4 under 22 already, a
// price-list row of the missing article A9), one invoicing and one stamp-duty record.
void fillThreeSections(RunDatabase& db);

// Writes a maintained single-field secondary index (.Xnn) of the keyed table on field into dir,
// as the invoicing program would create it.
void writeSecondaryIndex(const QString& dir, const QString& fileName, const fixture::TableSpec& table,
                         const QString& field);

// The progress log of one section: from its "maximum" entry to the summary that closes it.
struct SectionProgress {
    int maximum = -1;
    int steps = 0;
    QString status;
    QString summary;
};
std::vector<SectionProgress> sectionsIn(const QStringList& log);

} // namespace test
} // namespace sostavo
