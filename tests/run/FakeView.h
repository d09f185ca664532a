#pragma once
// A scripted stand-in for the main window: holds the texts and ticks a test sets, answers the
// confirmation as told, and records everything the run shows.
#include "run/RunView.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>

namespace sostavo::test
{

class FakeView : public RunView
{
  public:
    // Script.
    std::map<TextBox, QString> texts{{TextBox::Edit1, QStringLiteral("0")}};
    std::set<Tick> ticks;
    bool radioButton1Enabled = false;
    bool answerYes = true;

    // Record.
    QStringList questions;
    QStringList refusals;
    QStringList statusTexts; // every text set, in order (cleared ones as "")
    std::map<Summary, QString> summaries{{Summary::Label9, QStringLiteral("0/0")},
                                         {Summary::Label10, QStringLiteral("0/0")},
                                         {Summary::Label11, QStringLiteral("0/0")}};
    // The progress bar, status line and window calls in order: "position 0", "visible 1",
    // "maximum 5", "step", "status <text>", "summary 9 3/5", "repaint". processEvents is counted
    // apart, to keep the log readable.
    QStringList log;
    int processEventsCalls = 0;

    void tick(Tick t, bool on = true)
    {
        if (on)
            ticks.insert(t);
        else
            ticks.erase(t);
    }

    QString text(TextBox box) const override
    {
        const auto it = texts.find(box);
        return it == texts.end() ? QString() : it->second;
    }
    bool isTicked(Tick t) const override { return ticks.count(t) != 0; }
    bool isRadioButton1Enabled() const override { return radioButton1Enabled; }

    bool askConfirmation(const QString& text) override
    {
        questions << text;
        return answerYes;
    }
    void showRefusal(const QString& text) override { refusals << text; }

    void setProgressPosition(int position) override { log << QStringLiteral("position %1").arg(position); }
    void setProgressMaximum(int maximum) override { log << QStringLiteral("maximum %1").arg(maximum); }
    void setProgressVisible(bool visible) override
    {
        log << QStringLiteral("visible %1").arg(visible ? 1 : 0);
    }
    void stepProgress() override { log << QStringLiteral("step"); }

    void setStatusText(const QString& text) override
    {
        statusTexts << text;
        log << QStringLiteral("status ") + text;
    }
    void setSummaryText(Summary label, const QString& text) override
    {
        summaries[label] = text;
        log << QStringLiteral("summary %1 %2").arg(summaryNumber(label)).arg(text);
    }

    void repaint() override { log << QStringLiteral("repaint"); }
    void processEvents() override
    {
        ++processEventsCalls;
        if (duringRun)
            duringRun();
    }
    // What the "user" does while the window processes events during a run.
    std::function<void()> duringRun;

    static int summaryNumber(Summary label)
    {
        switch (label) {
        case Summary::Label9:
            return 9;
        case Summary::Label10:
            return 10;
        case Summary::Label11:
            return 11;
        }
        return 0;
    }
};

} // namespace sostavo::test
