/*
 * Builds the small invoicing database that the run tests work on, drives a run through a scripted
 * view and reads the results back. The table specs live in memory and tests add records to them;
 * write() turns them into files, points the alias at the folder and creates the data module, so it
 * has to come before typeCodes(), run() and the reading methods. The typing, ticking and choosing
 * methods only set state in the view, which run() then hands to the replacement together with the
 * data module. Reading back goes through the files, either as raw bytes or through a new table
 * handle, and so shows what was stored rather than what the data module holds.
 */
#include "RunDatabase.h"

#include "data/Alias.h"
#include "data/Errors.h"
#include "data/store/ParadoxTable.h"
#include "fixture/FixtureWriter.h"
#include "run/RunControl.h"

#include <QFile>
#include <gtest/gtest.h>

#include <stdexcept>

namespace sostavo
{

// Declared in the namespace of FieldValue because gtest finds the printer by argument-dependent
// lookup; elsewhere it would go unused without an error.
void PrintTo(const FieldValue& value, std::ostream* out)
{
    using Kind = FieldValue::Kind;
    switch (value.kind()) {
    case Kind::Null:
        *out << "Null";
        return;
    case Kind::Text:
        *out << "Text \"" << value.asText().toStdString() << '"';
        return;
    case Kind::Integer:
        *out << "Integer " << value.asInteger();
        return;
    // 17 significant digits tell any two different doubles apart, so a failed comparison doesn't
    // print two equal-looking numbers.
    case Kind::Float:
        *out << "Float " << QString::number(value.asFloat(), 'g', 17).toStdString();
        return;
    case Kind::Currency:
        *out << "Currency count " << value.asCurrency().count();
        return;
    default:
        *out << FieldValue::kindName(value.kind()).toStdString();
        return;
    }
}

namespace test
{

FieldValue txt(const char* text)
{
    return FieldValue::text(QString::fromUtf8(text));
}
FieldValue num(double value)
{
    return FieldValue::floating(value);
}

namespace
{

// Stores the low byte first: 0x0102 at offset 10 puts 02 at 10 and 01 at 11. Both offsets must
// already lie inside the array.
void putLe16(QByteArray& bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}

} // namespace

// A maintained single-field secondary index (.Xnn) of a keyed table on `field`, as the invoicing
// program would create it: written by the fixture writer as a table of (field, key fields,
// Blk Num), then marked as an index whose first field is the table's field number.
void writeSecondaryIndex(const QString& dir, const QString& fileName, const fixture::TableSpec& table,
                         const QString& field)
{
    // The copy keeps the table's other settings, such as the sort order used below; with its
    // records cleared, the index is written without entries.
    fixture::TableSpec index = table;
    index.fileName = fileName;
    index.records.clear();
    index.fields = {fixture::field(index, field)};
    for (int i = 0; i < table.keyFields; ++i)
        index.fields.push_back(table.fields[static_cast<std::size_t>(i)]);
    index.fields.push_back({QStringLiteral("Blk Num"), 'S', 0});
    // Every field but the closing Blk Num belongs to the index's key.
    index.keyFields = 1 + table.keyFields;
    fixture::writeTable(dir, index);

    QFile file(dir + u'/' + fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Field numbers count from one, while fieldIndex counts from zero.
    const int number = fixture::fieldIndex(table, field) + 1;
    // The header size is a little-endian 16-bit value. The casts to unsigned keep a byte of 0x80
    // or more from being sign-extended and spoiling the sum.
    const int realHeaderSize =
        static_cast<unsigned char>(bytes[0x51]) | static_cast<unsigned char>(bytes[0x52]) << 8;
    // The field number array is found by counting back from the end of the header: the sort order
    // name with one byte after it, then two bytes per field. A table with one key field gives an
    // index of three fields, so the array starts 6 bytes before the name.
    const int fieldNumbers = realHeaderSize - static_cast<int>(table.sortOrder.size()) - 1 -
                             2 * static_cast<int>(index.fields.size());
    bytes[0x04] = 5; // maintained .Xnn
    bytes[0x15] = static_cast<char>(number);
    // Only the first entry changes; the numbers of the key fields and of Blk Num stay as the
    // fixture writer put them.
    putLe16(bytes, fieldNumbers, number);
    // readAll() left the position at the end, so without the seek the patched bytes would be
    // appended instead of replacing the old ones.
    file.seek(0);
    file.write(bytes);
}

RunDatabase::RunDatabase()
    : codIva(fixture::codIvaTable()), mgart(fixture::mgartTable()), mglis(fixture::mglisTable()),
      cgana(fixture::cganaTable()), datiFatturazione(fixture::datiFatturazioneTable()),
      bolli(fixture::bolliTable()), tabgenerale(fixture::tabgeneraleTable())
{
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    // The codes most tests use; a test adds its own.
    addCode("20", "Aliquota 20%", num(20));
    addCode("21", "Aliquota 21%", num(21));
    addCode("22", "Aliquota 22%", num(22));
    addCode("NR", "Non rilevante", blank); // no rate
    addCode("ND", "", num(10));            // no description: refused as a code
    tabgenerale.records.push_back(
        fixture::makeRecord(tabgenerale, {{"Ragionesociale", txt("Ditta di prova")}}));
}

RunDatabase::~RunDatabase()
{
    // The data module goes while its alias and folder still exist. The folder itself is removed
    // after this body, when the member dir is destroyed.
    dm.reset();
    overrideAlias(QStringLiteral("Vusk"), QString());
}

// Like the other add methods, it changes only the spec in memory, so a record added after write()
// isn't in the files. An empty description is stored as blank, not as empty text; a null pointer
// isn't allowed.
void RunDatabase::addCode(const char* code, const char* description, FieldValue rate)
{
    codIva.records.push_back(
        fixture::makeRecord(codIva, {{"Codice", txt(code)},
                                     {"Descrizione", *description ? txt(description) : blank},
                                     {"Percentuale", rate}}));
}

void RunDatabase::addArticle(const char* code, FieldValue vatCode, FieldValue net, FieldValue gross)
{
    mgart.records.push_back(fixture::makeRecord(mgart, {{"Codice", txt(code)},
                                                        {"Descrizione", txt("Articolo")},
                                                        {"CodiceIva", vatCode},
                                                        {"Prezzounitario", net},
                                                        {"Prezzoivato", gross},
                                                        {"UnitaMisura", txt("PZ")}}));
}

// The article isn't looked up in mgart, so a test can make a row whose article doesn't exist.
void RunDatabase::addListRow(const char* article, const char* list, FieldValue rate, FieldValue net,
                             FieldValue gross)
{
    mglis.records.push_back(fixture::makeRecord(mglis, {{"Codice_Articolo", txt(article)},
                                                        {"Codice_Listino", txt(list)},
                                                        {"Percentuale_IVA", rate},
                                                        {"Prezzo_Listino", net},
                                                        {"Prezzo_Listino_Ivato", gross}}));
}

void RunDatabase::addCustomer(const char* code, FieldValue vatCode)
{
    cgana.records.push_back(fixture::makeRecord(
        cgana, {{"Codice", txt(code)}, {"Ragionesociale", txt("Cliente")}, {"Esenzioneiva", vatCode}}));
}

void RunDatabase::addInvoicing(const char* division, FieldValue transport, FieldValue collection)
{
    datiFatturazione.records.push_back(fixture::makeRecord(
        datiFatturazione,
        {{"Divisione", txt(division)}, {"IvaSpeseTrasporto", transport}, {"IvaSpeseIncasso", collection}}));
}

void RunDatabase::addStamp(FieldValue stamp, FieldValue postal)
{
    bolli.records.push_back(fixture::makeRecord(
        bolli, {{"CodiceIVABolli", stamp}, {"CodiceIVASpesePostali", postal}, {"Importo", num(2)}}));
}

void RunDatabase::write()
{
    const QString folder = dir.path();
    for (const fixture::TableSpec* tableSpec :
         {&codIva, &mgart, &mglis, &cgana, &datiFatturazione, &bolli, &tabgenerale})
        fixture::writeTable(folder, *tableSpec);
    // The alias is set after the files are there and before the data module that works through it
    // is created.
    overrideAlias(QStringLiteral("Vusk"), folder);
    dm = std::make_unique<TDMTutto>();
}

void RunDatabase::typeCodes(const QString& oldCode, const QString& newCode)
{
    using Box = RunView::TextBox;
    // FindKey places the table on the record that ReadField then reads. An unknown code and a code
    // with a blank description both give an empty string, yet the code itself still goes into its
    // box.
    const auto describe = [this](const QString& code) {
        ensureOpenAndRefreshed(*dm->CodIVA);
        if (!dm->CodIVA->FindKey(FieldValue::text(code)))
            return QString();
        const FieldValue description = dm->CodIVA->ReadField(QStringLiteral("Descrizione"));
        return description.isNull() ? QString() : description.toText();
    };
    view.texts[Box::CodIVA1] = oldCode;
    view.texts[Box::DesCodIVA1] = describe(oldCode);
    view.texts[Box::CodIVA2] = newCode;
    view.texts[Box::DesCodIVA2] = describe(newCode);
}

// Ticks add up over calls, and nothing here clears one: calling this without grossToo after a call
// with it leaves the gross box ticked.
void RunDatabase::tickArticles(bool grossToo)
{
    view.tick(RunView::Tick::Chkmgart);
    if (grossToo) {
        view.tick(RunView::Tick::ChkIvatomgart);
        view.radioButton1Enabled = true;
    }
}

void RunDatabase::tickPriceLists(bool grossToo)
{
    view.tick(RunView::Tick::Chkmglis);
    if (grossToo) {
        view.tick(RunView::Tick::ChkIvatomglis);
        view.radioButton1Enabled = true;
    }
}

void RunDatabase::tickCustomers()
{
    view.tick(RunView::Tick::Chkcgana);
}

// All three buttons are set each time, so a later choice replaces an earlier one in the same view.
void RunDatabase::chooseFromNet()
{
    view.tick(RunView::Tick::RadioButton1, true);
    view.tick(RunView::Tick::RadioButton2, false);
    view.tick(RunView::Tick::RadioButton3, false);
}

void RunDatabase::chooseSeparation()
{
    view.tick(RunView::Tick::RadioButton1, false);
    view.tick(RunView::Tick::RadioButton2, true);
    view.tick(RunView::Tick::RadioButton3, false);
}

void RunDatabase::chooseKeepingGross()
{
    view.tick(RunView::Tick::RadioButton1, false);
    view.tick(RunView::Tick::RadioButton2, false);
    view.tick(RunView::Tick::RadioButton3, true);
}

// The text goes in unparsed, so a test can also type something that isn't a number.
void RunDatabase::setDecimals(const QString& text)
{
    view.texts[RunView::TextBox::Edit1] = text;
}

void RunDatabase::run()
{
    runReplacement(*dm, view);
}

QString RunDatabase::path(const QString& fileName) const
{
    return dir.filePath(fileName);
}

QByteArray RunDatabase::fileBytes(const QString& fileName) const
{
    QFile file(path(fileName));
    // Throwing keeps an unreadable file from passing as an empty one, which could make two
    // snapshots look equal.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    return file.readAll();
}

std::map<QString, QByteArray> RunDatabase::allFileBytes() const
{
    std::map<QString, QByteArray> files;
    // These are the files of the seven specs that write() stores; a table added there has to be
    // added here too, or comparisons of snapshots will miss it.
    for (const QString& name :
         {fixture::CodIvaFile, fixture::MgartFile, fixture::MglisFile, fixture::CganaFile,
          fixture::DatiFatturazioneFile, fixture::BolliFile, fixture::TabgeneraleFile})
        files[name] = fileBytes(name);
    return files;
}

std::vector<Row> RunDatabase::read(const QString& fileName, const QString& indexFieldNames) const
{
    ParadoxTable table(QStringLiteral("Vusk"), fileName, indexFieldNames);
    table.SetActive(true);
    std::vector<Row> rows;
    table.First();
    // The count is taken once and bounds the walk; an empty table gives an empty result.
    const int n = table.RecordCount();
    for (int i = 0; i < n; ++i) {
        Row row;
        for (const paradox::FieldDef& field : table.header().fields)
            row[field.name] = table.ReadField(field.name);
        rows.push_back(std::move(row));
        table.Next();
    }
    return rows;
}

std::vector<QByteArray> RunDatabase::recordBytes(const QString& fileName,
                                                 const QString& indexFieldNames) const
{
    ParadoxTable table(QStringLiteral("Vusk"), fileName, indexFieldNames);
    table.SetActive(true);
    std::vector<QByteArray> records;
    table.First();
    const int n = table.RecordCount();
    for (int i = 0; i < n; ++i) {
        // Copied out before Next() moves the table to another record.
        records.push_back(table.currentRecordBytes().toByteArray());
        table.Next();
    }
    return records;
}

// The gross prices agree with net and rate to two decimals: 81.97 at 20% is 98.364, stored as
// 98.36. Code 20 occurs in each section, beside records under other codes and a customer with
// none, so a run from 20 has both records to change and records to leave.
void fillThreeSections(RunDatabase& db)
{
    db.addArticle("A1", txt("20"), num(100), num(120));
    db.addArticle("A2", txt("21"), num(100), num(121));
    db.addArticle("A3", txt("20"), num(81.97), num(98.36));
    db.addArticle("A4", txt("22"), num(10), num(12.2));
    db.addListRow("A1", "L1", num(20), num(90), num(108));
    db.addListRow("A2", "L1", num(21), num(90), num(108.9));
    db.addListRow("A3", "L1", num(20), num(80), num(96));
    db.addListRow("A4", "L1", num(22), num(10), num(12.2));
    db.addListRow("A9", "L1", num(20), num(1), num(1.2));
    db.addCustomer("C1", txt("20"));
    db.addCustomer("C2", blank);
    db.addCustomer("C3", txt("21"));
    db.addInvoicing("D1", txt("20"), txt("21"));
    db.addStamp(txt("21"), txt("20"));
}

std::vector<SectionProgress> sectionsIn(const QStringList& log)
{
    std::vector<SectionProgress> sections;
    // Points at the section being filled, or is null between sections, where entries are skipped.
    // It is set again after each push_back, since growing the vector may move its elements.
    SectionProgress* open = nullptr;
    for (const QString& entry : log) {
        if (entry.startsWith(QLatin1String("maximum "))) {
            sections.push_back({});
            open = &sections.back();
            // mid(8) drops "maximum " with its space. The log "maximum 3", "step", "step",
            // "summary x" gives maximum 3, steps 2 and summary "x".
            open->maximum = entry.mid(8).toInt();
        } else if (!open) {
            continue;
        } else if (entry == QLatin1String("step")) {
            ++open->steps;
        } else if (entry.startsWith(QLatin1String("status ")) && open->status.isEmpty()) {
            // Only the first status that isn't empty is kept; later ones in the same section are
            // passed over.
            open->status = entry.mid(7);
        } else if (entry.startsWith(QLatin1String("summary "))) {
            open->summary = entry.mid(8);
            open = nullptr;
        }
    }
    return sections;
}

} // namespace test
} // namespace sostavo
