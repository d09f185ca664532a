// "Cartella delle tabelle…": the window points the alias at another folder, refusing one that lacks
// a table as the first start does, writes the alias file as the first start writes it, and then
// reads its tables from the new folder.
#include "UiTestSupport.h"

#include "data/Alias.h"
#include "ui/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace sostavo::test
{
namespace
{

enum class Pick { Other, Empty, Cancel };

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
}

void writeFileText(const QString& path, const QString& text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A database with one company name and one description of code 20.
void fill(UiDatabase& db, const char* company, const char* description)
{
    db.addCode(QStringLiteral("20"), description, 20);
    db.tabgenerale.records.push_back(
        fixture::makeRecord(db.tabgenerale, {{QStringLiteral("Ragionesociale"), txt(company)}}));
    db.write();
}

struct FolderCase {
    const char* what;
    std::vector<Pick> picks;
    std::vector<ShownBox::Kind> shown;
    bool moved;      // the alias names the other folder afterwards
    const char* ini; // the alias file afterwards; %1 the first folder, %2 the other
};

TEST(TablesFolder, TheWindowMovesTheAliasToAFolderThatHoldsEveryTable)
{
    using Kind = ShownBox::Kind;
    const FolderCase cases[] = {
        {"the other folder",
         {Pick::Other},
         {Kind::Information},
         true,
         "; cartelle\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[Vusk]\r\nPath=\"%2\"\r\nNota=x\r\n"},
        {"a folder without the tables, then the other one",
         {Pick::Empty, Pick::Other},
         {Kind::Error, Kind::Information},
         true,
         "; cartelle\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[Vusk]\r\nPath=\"%2\"\r\nNota=x\r\n"},
        {"a folder without the tables, then cancelled",
         {Pick::Empty, Pick::Cancel},
         {Kind::Error},
         false,
         "; cartelle\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[Vusk]\r\nPath=%1\r\nNota=x\r\n"},
        {"cancelled",
         {Pick::Cancel},
         {},
         false,
         "; cartelle\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[Vusk]\r\nPath=%1\r\nNota=x\r\n"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigHome home;
        UiDatabase first;
        fill(first, "Prima ditta", "Venti per cento");
        UiDatabase other;
        fill(other, "Seconda ditta", "Aliquota 20");
        const QTemporaryDir empty;
        // The alias as the user's file gives it, not as a test's override.
        overrideAlias(QStringLiteral("Vusk"), QString());
        const QString iniFile = aliasFile();
        writeFileText(iniFile,
                      QStringLiteral("; cartelle\r\n[Altro]\r\nPath=/srv/altro\r\n\r\n[Vusk]\r\nPath=%1"
                                     "\r\nNota=x\r\n")
                          .arg(first.path()));

        WindowHarness ui;
        ui.show();
        QTest::keyClicks(ui.find<QLineEdit>("CodIVA1"), QStringLiteral("20"));
        ASSERT_EQ(ui.find<QLabel>("DBText1")->text(), "Prima ditta");
        ASSERT_EQ(ui.find<QLineEdit>("DesCodIVA1")->text(), "Venti per cento");

        std::size_t asked = 0;
        ui.prompter->onFolder = [&](const QString& caption) {
            EXPECT_EQ(caption, "Scegliere la cartella delle tabelle del gestionale");
            const Pick pick = asked < c.picks.size() ? c.picks[asked] : Pick::Cancel;
            ++asked;
            return pick == Pick::Other ? other.path() : pick == Pick::Empty ? empty.path() : QString();
        };
        QTest::mouseClick(ui.find<QPushButton>("ButtonCartella"), Qt::LeftButton);

        EXPECT_EQ(asked, c.picks.size());
        // The dialog opens where the tables are now, then where the user last looked.
        ASSERT_FALSE(ui.prompter->folderStarts.empty());
        EXPECT_EQ(ui.prompter->folderStarts.front(), first.path());
        if (c.picks.size() > 1) {
            EXPECT_EQ(ui.prompter->folderStarts[1], empty.path());
        }
        std::vector<Kind> kinds;
        for (const ShownBox& box : ui.prompter->shown)
            kinds.push_back(box.kind);
        EXPECT_EQ(kinds, c.shown);
        if (!ui.prompter->errors().empty()) {
            EXPECT_TRUE(ui.prompter->errors().front().startsWith(
                QStringLiteral(
                    "La cartella \"%1\" non contiene le tabelle del gestionale (mancano: tabcodiva.DB")
                    .arg(QDir::toNativeSeparators(empty.path()))));
        }
        EXPECT_EQ(fileText(iniFile), QString::fromUtf8(c.ini)
                                         .replace(QStringLiteral("%1"), first.path())
                                         .replace(QStringLiteral("%2"), other.path()));
        EXPECT_EQ(resolveAlias(QStringLiteral("Vusk")), c.moved ? other.path() : first.path());
        // The window reads the folder the alias names: its banner, the description of the code typed.
        EXPECT_EQ(ui.find<QLabel>("DBText1")->text(), c.moved ? "Seconda ditta" : "Prima ditta");
        EXPECT_EQ(ui.find<QLineEdit>("DesCodIVA1")->text(), c.moved ? "Aliquota 20" : "Venti per cento");
        // The UiDatabases put their overrides back as they go; none is left for the next case.
        overrideAlias(QStringLiteral("Vusk"), QString());
    }
}

TEST(TablesFolder, WithoutAFolderForTheAliasTheDialogOpensOnTheDocumentsOrHome)
{
    ConfigHome home;
    UiDatabase db;
    db.write();
    overrideAlias(QStringLiteral("Vusk"), QString());
    WindowHarness ui;
    QTest::mouseClick(ui.find<QPushButton>("ButtonCartella"), Qt::LeftButton);
    ASSERT_EQ(ui.prompter->folderStarts.size(), 1u);
    EXPECT_EQ(ui.prompter->folderStarts.front(), documentsFolder());
    EXPECT_FALSE(QFileInfo::exists(aliasFile()));
}

#ifndef Q_OS_WIN
// A documents folder that is not there would leave the dialog in the working folder: home instead.
TEST(TablesFolder, FileDialogsOpenInTheDocumentsWhereTheyExistElseAtHome)
{
    ConfigHome home; // no user-dirs.dirs: the documents are $HOME/Documents
    const QTemporaryDir homeDir;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(homeDir.path()));
    EXPECT_EQ(documentsFolder(), homeDir.path());
    ASSERT_TRUE(QDir(homeDir.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(documentsFolder(), homeDir.path() + QStringLiteral("/Documents"));
    qputenv("HOME", oldHome);
}
#endif

} // namespace
} // namespace sostavo::test
