#pragma once
// "Codici in uso": the codes of the VAT table with their description and rate and how many
// articles, price-list rows, customers and invoicing or stamp-duty fields use each one; below, the
// codes the books use that the VAT table lacks. Read-only: choosing a code of the VAT table
// (double-click, or "Usa come codice da sostituire") closes it with that code.
#include "run/CodesInUse.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace sostavo
{

class CodesInUseDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit CodesInUseDialog(const CodesInUse& codes, QWidget* parent = nullptr);

    // The code chosen; empty when the dialog was closed without choosing one.
    const QString& chosenCode() const { return m_chosen; }

  private:
    void choose();

    QTableWidget* m_codes = nullptr;
    QPushButton* m_use = nullptr;
    QString m_chosen;
};

} // namespace sostavo
