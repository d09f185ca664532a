/*
 * Asks whether to print the summary alone or the summary with the full list of changed prices,
 * showing the page count of each choice. The counts come from the caller and are only displayed.
 * After the dialog closes, the caller reads the choice with withPrices().
 */
#include "ui/SummaryChoiceDialog.h"

#include "run/RunReport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sostavo
{

namespace
{

// Only exactly 1 takes the singular: 0 gives the plural form, as 2 does.
QString pagesText(std::int64_t pages)
{
    return pages == 1 ? QStringLiteral("1 pagina")
                      : QStringLiteral("%1 pagine").arg(italianNumber(QString::number(pages)));
}

} // namespace

SummaryChoiceDialog::SummaryChoiceDialog(std::int64_t summaryPages, std::int64_t listedPages,
                                         std::int64_t prices, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SceltaRiepilogo"));
    setWindowTitle(QStringLiteral("Stampa riepilogo"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Che cosa stampare?"), this));
    auto* summary =
        new QRadioButton(QStringLiteral("Solo il &riepilogo (%1)").arg(pagesText(summaryPages)), this);
    summary->setObjectName(QStringLiteral("SoloRiepilogo"));
    // Radio buttons under one parent exclude each other, so one of the two stays checked and
    // withPrices() needs to look at just the second.
    summary->setChecked(true);
    layout->addWidget(summary);
    m_withPrices =
        new QRadioButton(QStringLiteral("Il riepilogo e l'&elenco completo dei %1 prezzi modificati (%2)")
                             .arg(italianNumber(QString::number(prices)), pagesText(listedPages)),
                         this);
    m_withPrices->setObjectName(QStringLiteral("ConElenco"));
    layout->addWidget(m_withPrices);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* print = buttons->addButton(QStringLiteral("&Stampa…"), QDialogButtonBox::AcceptRole);
    print->setObjectName(QStringLiteral("Stampa"));
    print->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Annulla"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the button however the dialog was closed, so it can be true after Annulla; check the
// dialog's result first.
bool SummaryChoiceDialog::withPrices() const
{
    return m_withPrices->isChecked();
}

} // namespace sostavo
