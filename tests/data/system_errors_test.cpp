// The system errors a user commonly meets are worded in Italian wherever a file operation fails:
// from an errno value, from the system-error text a QFile keeps, and from the store's own writes.
#include "data/platform/FileIo.h"
#include "data/platform/SystemErrorTable.h"
#include "data/platform/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#ifdef Q_OS_WIN
#include <winerror.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sostavo
{
namespace
{

// Each code goes through both functions, systemErrorMessage and systemErrorText, and both must
// give the same wording. A row with a text pins the Italian sentence; a row without one pins the
// fallback to the system's own text.
TEST(SystemErrors, TheCommonErrorsAreWordedInItalianAndTheRestAsTheSystemSays)
{
    // A null text marks a code that has no Italian wording; otherwise text is UTF-8.
    struct Case {
        int error;
        const char* text;
    };
#ifdef Q_OS_WIN
    // GetLastError() codes
    const Case cases[] = {
        {ERROR_DISK_FULL, "spazio esaurito sul disco"},
        {ERROR_HANDLE_DISK_FULL, "spazio esaurito sul disco"},
        {ERROR_ACCESS_DENIED, "permesso negato"},
        {ERROR_WRITE_PROTECT, "il disco è in sola lettura"},
        {ERROR_IO_DEVICE, "errore di lettura o scrittura sul disco (errore di input/output)"},
        {ERROR_FILE_NOT_FOUND, "file o cartella inesistente"},
        {ERROR_PATH_NOT_FOUND, "file o cartella inesistente"},
        {ERROR_FILENAME_EXCED_RANGE, "nome del file troppo lungo"},
        {ERROR_FILE_EXISTS, "il file esiste già"},
        {ERROR_SHARING_VIOLATION, "il file è in uso da un altro programma"},
        {ERROR_NOT_SAME_DEVICE, nullptr}, // not in the table: the system's own text
    };
#else
    // Near neighbours keep separate sentences: EDQUOT is not worded as ENOSPC, nor EPERM as
    // EACCES.
    const Case cases[] = {
        {ENOSPC, "spazio esaurito sul disco"},
        {EDQUOT, "spazio a disposizione dell'utente esaurito (quota del disco)"},
        {EACCES, "permesso negato"},
        {EPERM, "operazione non permessa"},
        {EROFS, "il disco è in sola lettura"},
        {EIO, "errore di lettura o scrittura sul disco (errore di input/output)"},
        {ENOENT, "file o cartella inesistente"},
        {ENAMETOOLONG, "nome del file troppo lungo"},
        {EISDIR, "è una cartella"},
        {EEXIST, "il file esiste già"},
        {ENOTDIR, "una parte del percorso non è una cartella"},
        {EXDEV, nullptr}, // not in the table: the system's own text
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
#ifdef Q_OS_WIN
        const QString expected =
            c.text ? QString::fromUtf8(c.text) : QString::fromUtf8(systemErrorText(c.error));
        // For a null row the expected text is itself the answer of systemErrorText, so two empty
        // answers would compare equal; this check rules that out.
        EXPECT_FALSE(expected.isEmpty());
#else
        // strerror answers in the locale's encoding, while the literals of the rows are UTF-8,
        // hence the two conversions.
        const QString expected =
            c.text ? QString::fromUtf8(c.text) : QString::fromLocal8Bit(std::strerror(c.error));
#endif
        EXPECT_EQ(systemErrorMessage(c.error), expected);
        // The lock's text, free of Qt, is the same.
        EXPECT_EQ(QString::fromUtf8(systemErrorText(c.error)), expected);
    }
}

#ifdef Q_OS_UNIX

// Here the errors come from real failed opens, so the path from the QFile's kept error to the
// Italian sentence is covered, not just the lookup by code.
TEST(SystemErrors, AFailedFileIsToldByItsErrorInItalian)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This file must exist: a path below it then fails because a component is not a folder, not
    // because something is missing.
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    struct Case {
        const char* name;
        QString path;
        QIODevice::OpenMode mode;
        const char* text;
    };
    // The missing file is opened for reading only, since opening it for writing would create it.
    // The name of 300 characters exceeds the 255 bytes that common file systems allow.
    const Case cases[] = {
        {"a missing file", dir.filePath(QStringLiteral("missing.DB")), QIODevice::ReadOnly,
         "file o cartella inesistente"},
        {"a folder opened for writing", dir.path(), QIODevice::WriteOnly, "è una cartella"},
        {"a file taken for a folder", dir.filePath(QStringLiteral("plain.txt/x.DB")), QIODevice::ReadOnly,
         "una parte del percorso non è una cartella"},
        {"a name too long", dir.filePath(QString(300, u'a')), QIODevice::ReadOnly,
         "nome del file troppo lungo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(c.path);
        // An open that succeeded would leave no error to word, so the test stops here.
        ASSERT_FALSE(file.open(c.mode));
        EXPECT_EQ(fileErrorMessage(file), QString::fromUtf8(c.text)) << file.errorString().toStdString();
    }

    // An error outside the table (a link that leads to itself) keeps the text Qt gave.
    const QString loop = dir.filePath(QStringLiteral("loop.DB"));
    // The link can be made because a symbolic link's target need not exist; opening it then fails,
    // as following it never reaches a file.
    ASSERT_TRUE(QFile::link(loop, loop));
    QFile looping(loop);
    ASSERT_FALSE(looping.open(QIODevice::ReadOnly));
    // Without this, two empty strings would satisfy the comparison below.
    EXPECT_FALSE(looping.errorString().isEmpty());
    EXPECT_EQ(fileErrorMessage(looping), looping.errorString());
}

TEST(SystemErrors, AWriteOnAFullDiskSaysSoInItalian)
{
    // On Linux every write to this device fails with ENOSPC, so no disk has to be filled.
    const int descriptor = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        GTEST_SKIP() << "no /dev/full";
    QString error;
    // An EXPECT rather than an ASSERT, so the descriptor is closed even when the check fails.
    EXPECT_EQ(fileIo().writeAt(descriptor, 0, "x", 1, error), -1);
    ::close(descriptor);
    EXPECT_EQ(error, QStringLiteral("spazio esaurito sul disco"));
}

#endif

} // namespace
} // namespace sostavo
