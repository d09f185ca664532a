// The POSIX branch of the hidden input: termios on standard input, the prompt on the controlling
// terminal, and the signals that may end the reading caught for its length only.
#include "data/platform/HiddenInput.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace sostavo
{

namespace
{

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal)
{
    caughtSignal = signal;
}

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void writeAll(int descriptor, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

} // namespace

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> readHiddenLine(const QString& prompt)
{
    termios shown{};
    if (::tcgetattr(STDIN_FILENO, &shown) != 0)
        return std::nullopt;
    // On the terminal itself, so that the prompt shows also when standard error goes to a file.
    const int terminal = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
    const int out = terminal >= 0 ? terminal : STDERR_FILENO;

    // Caught without SA_RESTART, so that a signal ends the read at once, with the echo put back.
    struct sigaction note {
    };
    note.sa_handler = noteSignal;
    sigemptyset(&note.sa_mask);
    note.sa_flags = 0;
    struct sigaction before[std::size(EndingSignals)]{};
    caughtSignal = 0;
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &note, &before[i]);

    termios hidden = shown;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK);
    hidden.c_lflag |= ICANON;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    writeAll(out, prompt.toLocal8Bit());

    QByteArray line;
    bool whole = false;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) {
            if (c == '\n') {
                whole = true;
                break;
            }
            line.append(c);
            continue;
        }
        if (n < 0 && errno == EINTR && caughtSignal == 0)
            continue;
        break; // the end of the input, a failed read, or a signal
    }

    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
    writeAll(out, QByteArrayLiteral("\n"));
    if (terminal >= 0)
        ::close(terminal);
    for (std::size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &before[i], nullptr);
    const int signal = caughtSignal;

    std::optional<QString> text;
    if (whole && signal == 0) {
        if (line.endsWith('\r'))
            line.chop(1);
        text = QString::fromLocal8Bit(line);
    }
    line.fill('\0');
    if (signal != 0)
        ::raise(signal);
    return text;
}

} // namespace sostavo
