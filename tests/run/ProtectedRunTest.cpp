// The demo database with every table protected by one password, through sostavo-run as a user runs
// it. With --password-file the preview, the run, --history --changes, --codes-in-use and --undo do
// on it what they do on the same tables kept in clear: the same output, the same change lists, and
// protected tables that are, byte for byte, the clear ones protected. Without the password, or with
// a wrong one, nothing is done. Typed on a terminal, the password is asked once, never echoed, and
// the terminal shows what it typed again afterwards. The password is in no file the tool writes.
#include "RunTool.h"

#include "fixture/DemoDatabase.h"
#include "fixture/ProtectTable.h"
#include "fixture/Schemas.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#ifdef Q_OS_UNIX
#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace sostavo::test
{
namespace
{

const QByteArray Password = "Gestionale-Vusk 7";

const QStringList TableFiles{
    fixture::CodIvaFile,           fixture::MgartFile, fixture::MglisFile,      fixture::CganaFile,
    fixture::DatiFatturazioneFile, fixture::BolliFile, fixture::TabgeneraleFile};

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

std::map<QString, QByteArray> tables(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : TableFiles)
        files[name] = fileBytes(folder + u'/' + name);
    return files;
}

// The tables of folder as they are, each protected by the password.
std::map<QString, QByteArray> protectedCopyOf(const QString& folder)
{
    QTemporaryDir copy;
    for (const QString& name : TableFiles) {
        const QString path = copy.filePath(name);
        QFile::copy(folder + u'/' + name, path);
        fixture::protectTable(path, Password);
    }
    return tables(copy.path());
}

void protectAll(const QString& folder)
{
    for (const QString& name : TableFiles)
        fixture::protectTable(folder + u'/' + name, Password);
}

QStringList runArguments(const QString& folder)
{
    return {"--db",
            folder,
            "--old",
            "20",
            "--new",
            "22",
            "--articles",
            "--lists",
            "--customers",
            "--gross-articles",
            "--gross-lists",
            "--mode",
            "separation",
            "--decimals",
            "2"};
}

// Every file under folder that holds the password, in the bytes of any encoding it could be
// written in.
QStringList filesHoldingPassword(const QString& folder)
{
    const QString text = QString::fromUtf8(Password);
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = fileBytes(path);
        if (bytes.contains(Password) || bytes.contains(utf16))
            holding << path;
    }
    return holding;
}

class ProtectedDemo : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(clear()));
        ASSERT_TRUE(QDir().mkpath(locked()));
        fixture::writeDemoDatabase(clear());
        fixture::writeDemoDatabase(locked());
        protectAll(locked());
        passwordFile = work.filePath(QStringLiteral("password.txt"));
        writeFile(passwordFile, Password + "\r\n");
    }

    QString clear() const { return work.filePath(QStringLiteral("in-chiaro")); }
    QString locked() const { return work.filePath(QStringLiteral("protetto")); }
    QString output(const QString& name) const { return work.filePath(QStringLiteral("out/") + name); }

    QTemporaryDir work;
    QString passwordFile;
};

TEST_F(ProtectedDemo, WithItsPasswordEveryCommandDoesWhatItDoesOnTheTablesInClear)
{
    ASSERT_TRUE(QDir().mkpath(output(QString())));
    const QString journals = qEnvironmentVariable("XDG_DATA_HOME");
    ASSERT_FALSE(journals.isEmpty());
    const struct {
        const char* what;
        QStringList arguments; // after --db FOLDER (the run's own options with "run")
        bool run;
        bool sameOutput; // the history and the undo name their folder and journal
        bool changeList;
    } steps[] = {
        {"the preview", {"--dry-run"}, true, true, true},
        {"the run", {}, true, true, true},
        {"the history's change list", {"--history"}, false, false, true},
        {"the codes in use", {"--codes-in-use"}, false, true, false},
        {"the undo", {"--undo"}, false, false, false},
    };
    const auto before = tables(clear());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        std::map<QString, ToolResult> results;
        for (const QString& folder : {clear(), locked()}) {
            QStringList arguments = step.run ? runArguments(folder) : QStringList{"--db", folder};
            arguments << step.arguments;
            if (step.changeList)
                arguments << "--changes" << output(QFileInfo(folder).fileName() + u'-' + step.what + ".tsv");
            if (folder == locked())
                arguments << "--password-file" << passwordFile;
            results[folder] = runTool(arguments);
            ASSERT_EQ(results[folder].exitCode, 0) << results[folder].err.toStdString();
        }
        if (step.sameOutput) {
            EXPECT_EQ(results[locked()].out, results[clear()].out);
        }
        if (step.changeList) {
            const QByteArray list = fileBytes(output(QStringLiteral("in-chiaro-") + step.what + ".tsv"));
            EXPECT_GT(list.count('\n'), 100);
            EXPECT_EQ(fileBytes(output(QStringLiteral("protetto-") + step.what + ".tsv")), list);
        }
        EXPECT_EQ(tables(locked()), protectedCopyOf(clear()));
    }
    EXPECT_EQ(tables(clear()), before);
    EXPECT_THAT(filesHoldingPassword(journals), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPassword(output(QString())), ::testing::IsEmpty());
    EXPECT_THAT(filesHoldingPassword(locked()), ::testing::IsEmpty());
}

TEST_F(ProtectedDemo, WithoutItsPasswordNothingIsDone)
{
    const struct {
        const char* what;
        const char* fileHolds; // nullptr: no --password-file
        const char* error;
    } cases[] = {
        {"no password, no terminal to ask on", nullptr,
         "La tabella \"tabcodiva.DB\" è protetta da password: per aprirla serve la sua password "
         "principale, che non è stata data."},
        {"a wrong password", "gestionale-vusk 7\n", "Password errata per la tabella \"tabcodiva.DB\"."},
        {"the password and more on its line", "Gestionale-Vusk 7 \n", "Password errata"},
        {"an empty first line", "\nGestionale-Vusk 7\n", "La prima riga del file della password"},
    };
    const auto before = tables(locked());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList arguments = runArguments(locked());
        if (c.fileHolds) {
            const QString file = work.filePath(QStringLiteral("altra-password.txt"));
            writeFile(file, c.fileHolds);
            arguments << "--password-file" << file;
        }
        const ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(result.err.toStdString(), ::testing::HasSubstr(c.error));
        EXPECT_EQ(tables(locked()), before);
    }
    if (HasFailure())
        return;

    const ToolResult missing =
        runTool(runArguments(locked()) << "--password-file" << work.filePath(QStringLiteral("nessuna.txt")));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_THAT(missing.err.toStdString(),
                ::testing::HasSubstr("Impossibile leggere il file della password"));
    EXPECT_EQ(tables(locked()), before);

    // Given as an argument, it is refused before it can be used, and never repeated.
    const ToolResult given =
        runTool({"--db", locked(), "--codes-in-use", "--password", QString::fromUtf8(Password)});
    EXPECT_EQ(given.exitCode, 2);
    EXPECT_THAT(given.err.toStdString(),
                ::testing::HasSubstr("La password non si scrive sulla riga di comando"));
    EXPECT_FALSE(given.err.contains(QString::fromUtf8(Password)));
}

#ifdef Q_OS_UNIX
// A pseudo-terminal as the standard input of sostavo-run, its controlling terminal too: what the
// program writes on it, and the user's typing.
class Terminal
{
  public:
    Terminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    }
    ~Terminal()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ready() const { return m_master >= 0 && m_slave >= 0; }

    // Starts the tool in a session of its own whose terminal this is.
    void start(QProcess& process, const QStringList& arguments)
    {
        const int slave = m_slave;
        process.setChildProcessModifier([slave] {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDIN_FILENO);
        });
        process.start(QStringLiteral(SOSTAVO_TOOLS_DIR "/sostavo-run"), arguments);
    }

    // Reads what the program wrote on the terminal until it holds text or waited runs out.
    bool waitFor(const QByteArray& text, int waited = 30000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_shown.contains(text) && clock.elapsed() < waited)
            readSome(100);
        return m_shown.contains(text);
    }
    void readSome(int timeoutMs)
    {
        pollfd ready{m_master, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0 || !(ready.revents & POLLIN))
            return;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0)
            m_shown.append(buffer, n);
    }
    void type(const QByteArray& keys)
    {
        ASSERT_EQ(::write(m_master, keys.constData(), keys.size()), keys.size());
    }
    const QByteArray& shown() const { return m_shown; }
    bool echoes() const
    {
        termios now{};
        return ::tcgetattr(m_slave, &now) == 0 && (now.c_lflag & ECHO) != 0;
    }

  private:
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_shown;
};

TEST_F(ProtectedDemo, OnATerminalThePasswordIsAskedOnceAndNeverShown)
{
    const QByteArray prompt = "Password principale";
    const struct {
        const char* what;
        QByteArray typed;
        int exitCode;
        const char* error;
    } cases[] = {
        {"a wrong password", "sbagliata\n", 1, "Password errata per la tabella \"tabcodiva.DB\"."},
        {"its password", Password + '\n', 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Terminal terminal;
        ASSERT_TRUE(terminal.ready());
        ASSERT_TRUE(terminal.echoes());
        QProcess run;
        terminal.start(run, runArguments(locked()));
        ASSERT_TRUE(run.waitForStarted());
        ASSERT_TRUE(terminal.waitFor(prompt)) << terminal.shown().toStdString();
        EXPECT_THAT(terminal.shown().toStdString(), ::testing::HasSubstr("\"tabcodiva.DB\""));
        terminal.type(c.typed);
        ASSERT_TRUE(run.waitForFinished(60000));
        terminal.readSome(0);
        terminal.readSome(0);
        EXPECT_EQ(run.exitCode(), c.exitCode);
        EXPECT_THAT(run.readAllStandardError().toStdString(), ::testing::HasSubstr(c.error));
        EXPECT_EQ(terminal.shown().count(prompt), 1);
        EXPECT_FALSE(terminal.shown().contains(c.typed.trimmed())) << terminal.shown().toStdString();
        EXPECT_TRUE(terminal.echoes());
    }
    ASSERT_EQ(runTool(runArguments(clear())).exitCode, 0);
    EXPECT_EQ(tables(locked()), protectedCopyOf(clear()));
    EXPECT_THAT(filesHoldingPassword(qEnvironmentVariable("XDG_DATA_HOME")), ::testing::IsEmpty());
}
#endif

} // namespace
} // namespace sostavo::test
