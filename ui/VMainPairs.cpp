// The main window's "Più codici…": the moves made in the same run after the one of the code boxes,
// and the articles each of them, the code boxes' one included, reaches; kept by the window, named
// beside the button, and given to the run with the descriptions of their codes.
#include "ui/VMain.h"

#include "data/DM_Tutto.h"
#include "run/ArticlesOfCode.h"
#include "run/RunOptions.h"
#include "run/VatTableLookup.h"
#include "ui/ArticlePickerDialog.h"
#include "ui/ErrorBox.h"
#include "ui/MorePairsDialog.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace sostavo
{

namespace
{

// "Solo elenco a.csv, 12 articoli; anche: 5 → 22 (elenco b.csv, 3 articoli)".
QString movesLine(const std::optional<ArticleList>& codeBoxesArticles, const std::vector<Move>& moves)
{
    QStringList parts;
    // The limit on the code boxes' move comes first and only when there is one; an absent list
    // means that move is not limited to chosen articles, so nothing is said of it.
    if (codeBoxesArticles)
        parts << QStringLiteral("Solo %1").arg(listText(*codeBoxesArticles));
    if (!moves.empty()) {
        QStringList texts;
        for (const Move& move : moves)
            texts << moveText(move, QStringLiteral(" → "));
        // The capital goes to whichever part opens the line: with no "Solo" part before it the
        // text begins "Anche:", otherwise it continues after "; " as "anche:".
        parts << (parts.isEmpty() ? QStringLiteral("Anche: %1") : QStringLiteral("anche: %1"))
                     .arg(texts.join(QStringLiteral(", ")));
    }
    // With no limit and no further moves, joining an empty list gives an empty string, and that is
    // what blanks both the label and its tooltip in showMorePairs.
    return parts.join(QStringLiteral("; "));
}

} // namespace

void TVMainMenu::createPairsControls()
{
    ButtonPiuCodici = new QPushButton(QStringLiteral("&Più codici…"), this);
    ButtonPiuCodici->setObjectName(QStringLiteral("ButtonPiuCodici"));
    ButtonPiuCodici->setAutoDefault(true);
    // Outside the window's Tab cycle, as the buttons beside "Elabora".
    ButtonPiuCodici->setFocusPolicy(Qt::ClickFocus);
    ButtonPiuCodici->setGeometry(524, 107, 100, 21);
    ButtonPiuCodici->setToolTip(QStringLiteral("Altri codici IVA da sostituire nella stessa elaborazione, "
                                               "e gli articoli a cui limitare ogni sostituzione"));
    connect(ButtonPiuCodici, &QPushButton::clicked, this, [this] { PiuCodiciClick(); });

    // What "Più codici…" holds, on the free part of the line of "Con codice IVA"; empty while it
    // holds nothing.
    LabelPiuCodici = new QLabel(this);
    LabelPiuCodici->setObjectName(QStringLiteral("LabelPiuCodici"));
    // The line carries list names and codes, so it is shown literally; left to its default, QLabel
    // could take text that looks like markup for rich text.
    LabelPiuCodici->setTextFormat(Qt::PlainText);
    LabelPiuCodici->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ends at x = 180 + 338 = 518, six pixels short of the button at 524, with the button's own
    // top and height so that the two sit on one line.
    LabelPiuCodici->setGeometry(180, 107, 338, 21);
    QPalette palette = LabelPiuCodici->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    LabelPiuCodici->setPalette(palette);
}

void TVMainMenu::showMorePairs()
{
    // The tooltip gets the whole text, because the label's copy is cut with an ellipsis to the
    // label's width. It must be called again whenever either member changes.
    const QString text = movesLine(m_codeBoxesArticles, m_moreMoves);
    LabelPiuCodici->setToolTip(text);
    LabelPiuCodici->setText(
        LabelPiuCodici->fontMetrics().elidedText(text, Qt::ElideRight, LabelPiuCodici->width()));
}

void TVMainMenu::setMoreMoves(std::vector<Move> moves, std::optional<ArticleList> codeBoxesArticles)
{
    m_moreMoves = std::move(moves);
    m_codeBoxesArticles = std::move(codeBoxesArticles);
    showMorePairs();
}

// Replaces the further moves but keeps the articles chosen for the code boxes' move. That list is
// copied into the by-value parameter, so setMoreMoves never moves the member into itself.
void TVMainMenu::setMorePairs(std::vector<Move> moves)
{
    setMoreMoves(std::move(moves), m_codeBoxesArticles);
}

void TVMainMenu::PiuCodiciClick()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        const auto describe = [this](const QString& code) {
            // Stays empty without a data module, or if the lookup ends before the assignment.
            QString text;
            guarded([&] {
                if (!m_dataModule)
                    return;
                ensureOpenAndRefreshed(*m_dataModule->CodIVA);
                text = descriptionOf(*m_dataModule->CodIVA, code);
            });
            return text;
        };
        const auto search = [this] {
            QString picked;
            guarded([&] {
                if (!m_searchDialog)
                    return;
                m_prompter->runModal(*m_searchDialog);
                picked = m_searchDialog->CodIVAScelto();
            });
            return picked;
        };
        const auto pick = [this](QWidget* parent, const QString& code,
                                 const std::optional<ArticleList>& current) {
            std::optional<ArticleList> picked;
            runHandler(*m_prompter, parent, [&] {
                if (!m_dataModule)
                    return;
                // Declared outside the inner block, which ends as soon as the articles are read:
                // the normal cursor is back before the refusal or the picker appears.
                ArticlesOfCode articles;
                {
                    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                    // Override cursors stack, so this one needs its own restore; the guard does it
                    // also when articlesOfCode throws.
                    const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
                    articles = articlesOfCode(*m_dataModule->Mgart, code);
                }
                if (articles.articles.empty()) {
                    m_prompter->showRefusal(
                        parent, QStringLiteral("Nessun articolo ha il codice IVA \"%1\".").arg(code));
                    return;
                }
                ArticlePickerDialog picker(code, articles, current, *m_prompter, parent);
                m_prompter->runModal(picker);
                // A cancelled picker gives the same empty optional as a code without articles.
                if (picker.result() == QDialog::Accepted)
                    picked = picker.chosen();
            });
            return picked;
        };
        MorePairsDialog dialog({CodIVA1->text(), CodIVA2->text(), m_codeBoxesArticles}, m_moreMoves, describe,
                               search, pick, *m_prompter, this);
        m_prompter->runModal(dialog);
        // Cancelling leaves the moves, the code boxes' articles and the label as they were;
        // accepting replaces both values together.
        if (dialog.result() == QDialog::Accepted)
            setMoreMoves(dialog.moves(), dialog.codeBoxesArticles());
    });
}

std::vector<DescribedMove> TVMainMenu::moreMoves() const
{
    std::vector<DescribedMove> described;
    // With no further moves the table is not opened or refreshed at all.
    if (m_moreMoves.empty() || !m_dataModule)
        return described;
    TableStore& table = *m_dataModule->CodIVA;
    ensureOpenAndRefreshed(table);
    // Entries keep the order of m_moreMoves and start with blank descriptions; describeMoves then
    // gets the whole list in one call, after the table has been refreshed.
    for (const Move& move : m_moreMoves)
        described.push_back({move, {}, {}});
    describeMoves(table, described);
    return described;
}

} // namespace sostavo
