// The language driver, not dosCodePage alone, decides the character set of a table's text:
//   DOS drivers (ascii, intl, intl850, cyrr, nordan, ...) store OEM text in the code page of the
//   system that created the table (dosCodePage, header 0x6A), or their own page when it is 0;
//   ANSI drivers (ANSIINTL, ANSII850, DBWINUS0, DBWINWE0, BLLT1IT0, ancyrr, ANTURK, ...) store
//   Windows text: cp1252, or the Windows page dosCodePage names (1250..1258) for the national
//   ones;
//   china stores GBK (cp936); BLROM800 stores HP Roman-8.
// Level 3.x tables have neither a driver name nor a code page: only the sort-order id at 0x29
// tells anything; Cyrillic tables (id 0xC0, cyrr) are cp866, all others are taken as cp437.
#include "data/paradox/CodePages.h"

#include "data/platform/SystemTextCodec.h"

namespace sostavo::paradox
{

namespace
{

struct Driver {
    const char* name;
    int id;      // header 0x29
    int ownPage; // DOS page when dosCodePage is 0; 1252 for ANSI drivers, 0 for special pages
};

constexpr Driver KnownDrivers[] = {
    {"ascii", 0x00, 437},     {"intl", 0xB7, 437},      {"intl850", 0x54, 850},   {"swedfin", 0xF0, 437},
    {"nordan", 0x82, 865},    {"nordan40", 0xE6, 865},  {"cyrr", 0xC0, 866},      {"china", 0x03, 0},
    {"BLROM800", 0x14, 0},    {"ANSII850", 0x11, 1252}, {"ANSIINTL", 0x62, 1252}, {"DBWINUS0", 0x4C, 1252},
    {"DBWINWE0", 0x40, 1252},
};

bool isAnsiDriverName(const QString& name)
{
    // the Paradox ANSI drivers all start with "an" (ANSIINTL, ancyrr, ANTURK); no DOS one does
    return name.startsWith(QLatin1String("AN"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("DBWIN"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("BLLT1"), Qt::CaseInsensitive);
}

const Driver* driverByName(const QString& name)
{
    for (const auto& d : KnownDrivers)
        if (name.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

const Driver* driverById(int id)
{
    for (const auto& d : KnownDrivers)
        if (d.id == id)
            return &d;
    return nullptr;
}

QByteArray chooseCodePage(const TableHeader& header)
{
    const bool hasDriverName = header.fileVersion >= 0x05 && !header.sortOrderName.isEmpty();
    const Driver* driver =
        hasDriverName ? driverByName(header.sortOrderName) : driverById(header.sortOrderId);
    const QString name =
        hasDriverName ? header.sortOrderName : QString::fromLatin1(driver ? driver->name : "");

    if (name.compare(QLatin1String("china"), Qt::CaseInsensitive) == 0)
        return "CP936";
    if (name.compare(QLatin1String("BLROM800"), Qt::CaseInsensitive) == 0)
        return "HP-ROMAN8";
    if (isAnsiDriverName(name)) {
        const bool windowsPage = header.dosCodePage >= 1250 && header.dosCodePage <= 1258;
        return windowsPage ? "CP" + QByteArray::number(header.dosCodePage) : QByteArray("CP1252");
    }
    if (header.dosCodePage != 0)
        return "CP" + QByteArray::number(header.dosCodePage);
    if (driver && driver->ownPage != 0)
        return "CP" + QByteArray::number(driver->ownPage);
    return "CP437";
}

} // namespace

QByteArray codePageFor(const TableHeader& header)
{
    QByteArray page = chooseCodePage(header);
    return systemKnowsPage(page) ? page : QByteArray();
}

} // namespace sostavo::paradox
