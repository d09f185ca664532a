#pragma once
// What the printed summary of a run holds, asked before the print dialog: the summary alone (the
// default), or with the full list of the prices the run changed; each choice says its pages.
#include <QDialog>

#include <cstdint>

class QRadioButton;

namespace sostavo
{

class SummaryChoiceDialog : public QDialog
{
  public:
    SummaryChoiceDialog(std::int64_t summaryPages, std::int64_t listedPages, std::int64_t prices,
                        QWidget* parent);

    // Whether the full list of changed prices was chosen.
    bool withPrices() const;

  private:
    QRadioButton* m_withPrices;
};

} // namespace sostavo
