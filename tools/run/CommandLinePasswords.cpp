/*
 * Turns either the first line of a password file or one hidden terminal prompt into the single
 * password given for protected tables. With a file, create does all the work up front and
 * passwordFor only hands the result back; without one, create returns an object still to be filled
 * and the first passwordFor call does the asking. The flag m_asked joins the two paths: once it is
 * set, the answer is final, even when it is no password.
 */
#include "CommandLinePasswords.h"

#include "data/platform/HiddenInput.h"
#include "data/platform/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

namespace sostavo::cli
{

namespace
{

// Far more than any Paradox password: the first line is looked for within this many bytes.
constexpr qint64 LongestLine = 4096;

// The first line of the file's bytes, without its line end: UTF-8 (a BOM passed over), or the
// system's 8-bit code page when the bytes are no UTF-8.
QString firstLine(QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // The cut at the line feed comes before the test for a carriage return, so that a Windows line
    // end leaves the return as the last byte. For example "abc\r\ndef" becomes "abc\r" here and
    // "abc" after the next step. Spaces are kept, as they may belong to the password.
    if (const qsizetype end = bytes.indexOf('\n'); end >= 0)
        bytes.truncate(end);
    if (bytes.endsWith('\r'))
        bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The decoder keeps its error state after decoding, so one invalid sequence anywhere in the
    // line makes the whole line be read again in the system's code page.
    if (utf8.hasError())
        text = QString::fromLocal8Bit(bytes);
    return text;
}

} // namespace

std::shared_ptr<CommandLinePasswords> CommandLinePasswords::create(const QString& passwordFile,
                                                                   QString& error)
{
    std::shared_ptr<CommandLinePasswords> passwords(new CommandLinePasswords);
    // With m_asked still false, this object makes the first passwordFor call turn to the terminal.
    if (passwordFile.isEmpty())
        return passwords;
    const QString shown = QDir::toNativeSeparators(passwordFile);
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Impossibile leggere il file della password \"%1\" (%2).")
                    .arg(shown, fileErrorMessage(file));
        return nullptr;
    }
    QByteArray bytes = file.read(LongestLine);
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("Impossibile leggere il file della password \"%1\" (%2).")
                    .arg(shown, fileErrorMessage(file));
        bytes.fill('\0');
        return nullptr;
    }
    // Must be worked out before firstLine, which cuts the line feed off bytes. A last line without
    // a line end is accepted when the file ends within the limit: 10 bytes with no line feed pass,
    // 5000 bytes with none in the first 4096 do not.
    const bool lineEnds = bytes.contains('\n') || file.atEnd();
    QString password = firstLine(bytes);
    bytes.fill('\0');
    if (!lineEnds) {
        error = QStringLiteral("Il file della password \"%1\" non è un file di testo con la password "
                               "nella prima riga.")
                    .arg(shown);
        return nullptr;
    }
    if (password.isEmpty()) {
        error = QStringLiteral("La prima riga del file della password \"%1\" è vuota: la password va "
                               "scritta lì.")
                    .arg(shown);
        return nullptr;
    }
    passwords->m_password = std::move(password);
    // Makes passwordFor return the file's password without looking at the terminal.
    passwords->m_asked = true;
    return passwords;
}

CommandLinePasswords::~CommandLinePasswords()
{
    if (m_password)
        m_password->fill(QChar(u'\0'));
}

std::optional<QString> CommandLinePasswords::passwordFor(const QString& tableName)
{
    if (m_asked)
        return m_password;
    // Set before the attempt, so a missing terminal or a read that gives nothing is final too:
    // later tables get the same empty answer, with no second message or prompt. The table named in
    // the prompt is therefore just the first one that needed a password.
    m_asked = true;
    if (!standardInputIsTerminal()) {
        QTextStream(stderr) << "Per le tabelle protette da password indicare --password-file FILE, con la "
                               "password nella prima riga di FILE, oppure avviare il comando da un "
                               "terminale, che la chiede."
                            << Qt::endl;
        return std::nullopt;
    }
    m_password = readHiddenLine(
        QStringLiteral("La tabella \"%1\" è protetta da password. Password principale (non viene mostrata; "
                       "vale per tutte le tabelle protette): ")
            .arg(tableName));
    return m_password;
}

// The text states rules that create and passwordFor carry out, so a change to either has to be
// made here as well.
QString passwordUsageText()
{
    return QStringLiteral(
        "Tabelle protette da password:\n"
        "  --password-file FILE\n"
        "                      la password principale delle tabelle protette: la prima riga di FILE,\n"
        "                      senza l'a capo. Senza questa opzione, se il comando è avviato da un\n"
        "                      terminale, la password è chiesta lì senza mostrarla, la prima volta\n"
        "                      che serve; in ogni caso è una sola, provata per ogni tabella protetta.\n"
        "                      Non si scrive mai sulla riga di comando né in una variabile\n"
        "                      d'ambiente, e il programma non la scrive da nessuna parte\n"
        "\n"
        "La password di Paradox protegge poco: chiunque abbia i file delle tabelle può leggerli con\n"
        "programmi pubblici, senza conoscerla. Sostavo la chiede per rispettare la scelta di chi ha\n"
        "protetto le tabelle.\n");
}

} // namespace sostavo::cli
