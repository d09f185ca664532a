// The main window's "Più codici…": the pairs of codes replaced in the same run after the one of
// the code boxes, kept by the window, listed beside the button, and given to the run with the
// descriptions of their codes.
#include "ui/VMain.h"

#include "data/DM_Tutto.h"
#include "run/Move.h"
#include "run/RunOptions.h"
#include "run/VatTableLookup.h"
#include "ui/MorePairsDialog.h"
#include "ui/Prompter.h"
#include "ui/RicercaIVA.h"

#include <QLabel>
#include <QPushButton>

namespace sostavo
{

namespace
{

QString pairsLine(const std::vector<Move>& pairs)
{
    QStringList texts;
    for (const Move& pair : pairs)
        texts << moveText(pair, QStringLiteral(" → "));
    return texts.join(QStringLiteral(", "));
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
    ButtonPiuCodici->setToolTip(QStringLiteral(
        "Altri codici IVA da sostituire nella stessa elaborazione, ciascuno con il suo nuovo codice"));
    connect(ButtonPiuCodici, &QPushButton::clicked, this, [this] { PiuCodiciClick(); });

    // The extra pairs, on the free part of the line of "Con codice IVA"; empty while there are none.
    LabelPiuCodici = new QLabel(this);
    LabelPiuCodici->setObjectName(QStringLiteral("LabelPiuCodici"));
    LabelPiuCodici->setTextFormat(Qt::PlainText);
    LabelPiuCodici->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelPiuCodici->setGeometry(180, 107, 338, 21);
    QPalette palette = LabelPiuCodici->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    LabelPiuCodici->setPalette(palette);
}

void TVMainMenu::showMorePairs()
{
    const QString all = pairsLine(m_morePairs);
    LabelPiuCodici->setToolTip(m_morePairs.empty() ? QString() : QStringLiteral("Anche: %1").arg(all));
    if (m_morePairs.empty()) {
        LabelPiuCodici->clear();
        return;
    }
    const QString text = QStringLiteral("Anche: %1").arg(all);
    LabelPiuCodici->setText(
        LabelPiuCodici->fontMetrics().elidedText(text, Qt::ElideRight, LabelPiuCodici->width()));
}

void TVMainMenu::setMorePairs(std::vector<Move> pairs)
{
    m_morePairs = std::move(pairs);
    showMorePairs();
}

void TVMainMenu::PiuCodiciClick()
{
    if (m_runInProgress)
        return;
    guarded([this] {
        const auto describe = [this](const QString& code) {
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
        MorePairsDialog dialog(m_morePairs, describe, search, this);
        m_prompter->runModal(dialog);
        if (dialog.result() == QDialog::Accepted)
            setMorePairs(dialog.pairs());
    });
}

std::vector<DescribedMove> TVMainMenu::moreMoves() const
{
    std::vector<DescribedMove> described;
    if (m_morePairs.empty() || !m_dataModule)
        return described;
    for (const Move& move : m_morePairs)
        described.push_back({move, {}, {}});
    TableStore& table = *m_dataModule->CodIVA;
    ensureOpenAndRefreshed(table);
    describeMoves(table, described);
    return described;
}

} // namespace sostavo
