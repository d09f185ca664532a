// sostavo-bench-window DIR OLD NEW MODE DECIMALS: the run from the real main window. Starts as
// the program does (the recovery of interrupted runs, of which there must be none), shows the
// window (offscreen unless QT_QPA_PLATFORM says otherwise), fills it as a user would (codes, all
// three sections, both "Importo ivato" boxes, the mode, the decimals) and presses "Elabora"; the
// confirmation is answered Yes. Prints the summaries as sostavo-run does, then what shows
// that the window stayed alive during the run:
//   run=<seconds from the press to the end of the run>
//   bar_paints=<paint events the progress bar received> bar_values=<distinct values painted>
//   ticks=<turns of the event loop during the run> max_tick_gap_ms=<longest wait between turns>
// and, for each wait of more than 100 ms (the most a window may keep its user waiting without
// seeming stuck), when it ended, what the status line said then and how much of it the window's
// thread spent on the CPU (the rest it spent waiting for the disk or for other programs to leave
// it a core); last the longest wait, and the most CPU time the thread spent within one wait:
//   longest_wait_ms=<ms> cpu_ms=<ms> at=<seconds from the press when it ended> (<status line then>)
//   longest_cpu_ms=<ms> wait_ms=<ms> at=<seconds> (<status line then>)
// Any other box (error, refusal, the offer to restore the tables after an error, a recovery
// notice) is printed on stderr and the exit status is 1.
#include "data/Alias.h"
#include "data/DM_Tutto.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"
#include "ui/VMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace sostavo;

namespace
{

// Answers the confirmation Yes; any other box is a failed benchmark.
class YesPrompter final : public Prompter
{
  public:
    bool askConfirmation(QWidget*, const QString&) override { return true; }
    void showRefusal(QWidget*, const QString& text) override { report("refusal", text); }
    void showError(QWidget*, const QString& text) override { report("error", text); }
    void runModal(QDialog& dialog) override { dialog.close(); }
    bool askYesNo(QWidget*, const QString& text) override
    {
        report("question", text);
        return false;
    }
    void showInformation(QWidget*, const QString& text) override { report("information", text); }
    bool failed = false;

  private:
    void report(const char* kind, const QString& text)
    {
        std::fprintf(stderr, "sostavo-bench-window: %s box: %s\n", kind, qPrintable(text));
        failed = true;
    }
};

// Counts the paints of a widget and the progress values they showed.
class PaintCounter final : public QObject
{
  public:
    explicit PaintCounter(QProgressBar& bar) : m_bar(bar) { bar.installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_bar && event->type() == QEvent::Paint && counting) {
            ++paints;
            values.insert(m_bar.value());
        }
        return false;
    }
    bool counting = false;
    int paints = 0;
    std::set<int> values;

  private:
    QProgressBar& m_bar;
};

// A wait of the event loop longer than this is listed.
constexpr qint64 LongWaitMs = 100;

// The CPU time this thread has used, in milliseconds.
qint64 threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

template <typename Widget> Widget& child(QWidget& window, const char* name)
{
    Widget* widget = window.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget) {
        std::fprintf(stderr, "sostavo-bench-window: the window has no %s\n", name);
        std::exit(2);
    }
    return *widget;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: sostavo-bench-window DIR OLD NEW net|separation DECIMALS\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[4]);
    if (mode != QLatin1String("net") && mode != QLatin1String("separation")) {
        std::fprintf(stderr, "sostavo-bench-window: the mode is net or separation\n");
        return 2;
    }
    overrideAlias(QStringLiteral("Vusk"), QString::fromLocal8Bit(argv[1]));

    TVMainMenu window;
    TFrmCercaIVA dialog;
    auto dm = std::make_unique<TDMTutto>();
    auto prompter = std::make_unique<YesPrompter>();
    YesPrompter& answers = *prompter;
    window.setPrompter(std::move(prompter));
    window.setSearchDialog(&dialog);
    dialog.setDataModule(dm.get());
    window.setDataModule(dm.get());

    window.recoverInterruptedRuns();
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    child<QLineEdit>(window, "CodIVA1").setText(QString::fromLocal8Bit(argv[2]));
    child<QLineEdit>(window, "CodIVA2").setText(QString::fromLocal8Bit(argv[3]));
    for (const char* box : {"Chkmgart", "Chkmglis", "Chkcgana", "ChkIvatomgart", "ChkIvatomglis"})
        child<QAbstractButton>(window, box).click();
    child<QAbstractButton>(window, mode == QLatin1String("net") ? "RadioButton1" : "RadioButton2").click();
    child<QLineEdit>(window, "Edit1").setText(QString::fromLocal8Bit(argv[5]));
    QCoreApplication::processEvents(); // the window shows the filled state before the press

    PaintCounter bar(child<QProgressBar>(window, "Barrazza"));
    QElapsedTimer run;
    int ticks = 0;
    qint64 lastTick = 0;
    qint64 lastCpu = 0;
    qint64 maxGap = 0;
    qint64 maxCpu = 0;
    // A timer of no interval fires at every turn of the event loop: the waits between its ticks
    // are the event loop's own, to the millisecond.
    QTimer heartbeat;
    heartbeat.setInterval(0);
    QLabel& status = child<QLabel>(window, "Label4");
    std::vector<std::string> longWaits;
    std::string longest = "cpu_ms=0 at=0.00 ()";
    std::string longestCpu = "wait_ms=0 at=0.00 ()";
    // A wait ends at a turn of the timer, or at the end of the run for the last one.
    const auto waitEnds = [&](qint64 now) {
        const qint64 gap = now - lastTick;
        const qint64 cpuNow = threadCpuMs();
        const qint64 cpu = cpuNow - lastCpu;
        const QString when = QString::number(static_cast<double>(now) / 1000.0, 'f', 2);
        if (gap > LongWaitMs)
            longWaits.push_back(QStringLiteral("waited %1 ms until %2 s (%3), %4 ms of it on the CPU")
                                    .arg(gap)
                                    .arg(when, status.text())
                                    .arg(cpu)
                                    .toStdString());
        if (gap > maxGap) {
            maxGap = gap;
            longest = QStringLiteral("cpu_ms=%1 at=%2 (%3)").arg(cpu).arg(when, status.text()).toStdString();
        }
        if (cpu > maxCpu) {
            maxCpu = cpu;
            longestCpu =
                QStringLiteral("wait_ms=%1 at=%2 (%3)").arg(gap).arg(when, status.text()).toStdString();
        }
        lastTick = now;
        lastCpu = cpuNow;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        waitEnds(run.elapsed());
        ++ticks;
    });

    heartbeat.start();
    bar.counting = true;
    run.start();
    lastCpu = threadCpuMs();
    child<QAbstractButton>(window, "Button1").click(); // the run happens inside the press
    const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    waitEnds(run.elapsed());
    bar.counting = false;
    heartbeat.stop();

    std::printf("articoli %s\nlistini %s\nclienti %s\n", qPrintable(child<QLabel>(window, "Label9").text()),
                qPrintable(child<QLabel>(window, "Label10").text()),
                qPrintable(child<QLabel>(window, "Label11").text()));
    std::printf("run=%.6f bar_paints=%d bar_values=%zu ticks=%d max_tick_gap_ms=%lld\n", seconds, bar.paints,
                bar.values.size(), ticks, static_cast<long long>(maxGap));
    for (const std::string& wait : longWaits)
        std::printf("%s\n", wait.c_str());
    std::printf("longest_wait_ms=%lld %s\n", static_cast<long long>(maxGap), longest.c_str());
    std::printf("longest_cpu_ms=%lld %s\n", static_cast<long long>(maxCpu), longestCpu.c_str());

    window.hide();
    dialog.setDataModule(nullptr);
    window.setDataModule(nullptr);
    dm.reset();
    return answers.failed ? 1 : 0;
}
