// Which fields a table reports as keeping doubles, the report a section relies on to recompute
// prices on doubles, and that such a field keeps a value as the report says.
#include "store/StoreTestSupport.h"

#include "data/Errors.h"

#include <cmath>
#include <limits>

namespace sostavo::storetest
{
namespace
{

const QString DoublesFile = QStringLiteral("doppi.DB");

TEST(StoreDoubles, OnlyFloatingPointFieldsOutsideTheKeyKeepDoubles)
{
    TableFolder folder;
    fixture::TableSpec layout;
    layout.fileName = DoublesFile;
    layout.keyFields = 1;
    layout.fields = {{"Chiave", 'N', 0},   {"Numero", 'N', 0}, {"Importo", '$', 0},
                     {"Decimale", '#', 2}, {"Lungo", 'I', 0},  {"Testo", 'A', 10}};
    layout.records = {{FieldValue::floating(1), FieldValue::floating(1.5), FieldValue::floating(2.5),
                       FieldValue::currency(Currency::fromCount(10000)), FieldValue::integer(7), text("x")}};
    folder.write(layout);
    auto table = folder.open(DoublesFile);

    const struct {
        const char* field;
        bool doubles;
    } cases[] = {{"Chiave", false}, {"Numero", true}, {"Importo", true}, {"Decimale", false},
                 {"Lungo", false},  {"Testo", false}, {"Assente", false}};
    for (const auto& c : cases)
        EXPECT_EQ(table->StoresDoubles(table->Field(QString::fromLatin1(c.field))), c.doubles) << c.field;
    EXPECT_FALSE(table->StoresDoubles(FieldHandle(QStringLiteral("Numero"), -1))) << "a handle by name";

    // What such a field keeps: a finite double as it is, a negative zero as zero, a blank as a
    // blank; a double that is not finite is refused.
    constexpr double Inf = std::numeric_limits<double>::infinity();
    for (const char* name : {"Numero", "Importo"}) {
        const FieldHandle field = table->Field(QString::fromLatin1(name));
        for (const double value :
             {1.005, -2.675, 0.0, -0.0, 1e300, -std::numeric_limits<double>::denorm_min(),
              std::numeric_limits<double>::max()}) {
            const FieldValue kept = table->StoredValue(field, FieldValue::floating(value));
            ASSERT_EQ(kept.kind(), FieldValue::Kind::Float) << name;
            EXPECT_EQ(kept.asFloat(), value) << name;
            EXPECT_EQ(std::signbit(kept.asFloat()), value < 0) << name << " " << value;
        }
        for (const double value : {std::numeric_limits<double>::quiet_NaN(), Inf, -Inf})
            EXPECT_THROW(table->StoredValue(field, FieldValue::floating(value)), StoreError) << name;
        EXPECT_EQ(table->StoredValue(field, FieldValue()), FieldValue()) << name;
    }
}

} // namespace
} // namespace sostavo::storetest
