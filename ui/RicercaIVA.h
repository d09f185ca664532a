#pragma once
// The VAT code search dialog: a grid over the VAT code table from which the user picks a code
// for either code box of the main window. The pick travels back through CodIVAScelto.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QPushButton;
class QTableView;

namespace sostavo
{

class CodIvaModel;
class MessageBoxPrompter;
class Prompter;
class TDMTutto;

// The first three characters of a code as the system's 8-bit code page (Windows-1252) holds them,
// one byte each: a character the page lacks becomes "?".
QString firstThreeAnsiCharacters(const QString& code);

class TFrmCercaIVA : public QDialog
{
    Q_OBJECT
  public:
    explicit TFrmCercaIVA(QWidget* parent = nullptr);
    ~TFrmCercaIVA() override;

    void setDataModule(TDMTutto* dataModule);
    // Errors are shown through this prompter (the main window's); none: real message boxes.
    void setPrompter(Prompter* prompter);

    // The last pick: empty at start-up, kept for the life of the program, not cleared on opening.
    const QString& CodIVAScelto() const { return m_codIVAScelto; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FormShow();
    void Button1Click();
    void Button2Click();
    void DBGrid1DblClick();
    void DBGrid1RowChanged(int row);
    void selectCurrentRow();
    void guarded(const std::function<void()>& handler);

    QTableView* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    TDMTutto* m_dataModule = nullptr;
    CodIvaModel* m_model = nullptr;
    Prompter* m_prompter = nullptr;
    std::unique_ptr<MessageBoxPrompter> m_ownPrompter;
    bool m_followingTable = false; // selection set from the table, not by the user
    QString m_codIVAScelto;
};

} // namespace sostavo
