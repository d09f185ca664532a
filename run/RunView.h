#pragma once
// What the run needs from the main window, and nothing more. The window implements it; tests
// use a scripted fake; the command line shows only the progress part. Every call happens on the
// user-interface thread.
#include "run/Move.h"

#include <QString>
#include <optional>
#include <vector>

namespace sostavo
{

// What a run shows while it walks its tables: the progress bar, the status line, the summaries,
// and the turns it gives the window's event loop.
class RunProgress
{
  public:
    enum class Summary { Label9, Label10, Label11 };

    virtual ~RunProgress() = default;

    virtual void setProgressPosition(int position) = 0;
    virtual void setProgressMaximum(int maximum) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    virtual void stepProgress() = 0; // advances by one; starts again from empty past the maximum

    virtual void setStatusText(const QString& text) = 0;
    virtual void setSummaryText(Summary label, const QString& text) = 0;

    virtual void repaint() = 0;
    virtual void processEvents() = 0;
    // A turn for the window inside one long step of the run (opening a table of a hundred
    // megabytes, writing a batch of records): called by the store every few milliseconds of its
    // work. It may only let the window answer: it must not throw, and whatever it runs must leave
    // the tables alone. The default does nothing.
    virtual void letWindowAnswer() {}
};

// The window as a whole: the controls the run's options are read from once when it starts
// (RunOptions.h), the confirmation and refusal boxes, and the progress.
class RunView : public RunProgress
{
  public:
    enum class TextBox { CodIVA1, CodIVA2, DesCodIVA1, DesCodIVA2, Edit1 };
    enum class Tick {
        Chkmgart,
        Chkmglis,
        Chkcgana,
        ChkIvatomgart,
        ChkIvatomglis,
        RadioButton1,
        RadioButton2,
        RadioButton3,
        ChkIvatoVuoto, // with RadioButton3: leave the records without a VAT-inclusive price as they are
    };

    virtual QString text(TextBox box) const = 0;
    virtual bool isTicked(Tick tick) const = 0;
    virtual bool isRadioButton1Enabled() const = 0;
    // The moves of the run after the one of the code boxes ("Più codici…"), each with the
    // descriptions of its codes. None by default.
    virtual std::vector<DescribedMove> moreMoves() const { return {}; }
    // The articles the move of the code boxes is limited to; none (the default): every article.
    virtual std::optional<ArticleList> codeBoxesArticles() const { return std::nullopt; }

    // The confirmation: a modal box captioned "Warning" with a warning icon and "&Yes" (default)
    // and "&No"; true only for Yes.
    virtual bool askConfirmation(const QString& text) = 0;
    // A refusal: a modal box captioned "Error" with an error icon and one "OK" button.
    virtual void showRefusal(const QString& text) = 0;
};

} // namespace sostavo
