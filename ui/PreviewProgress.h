#pragma once
// The window as a preview's progress: the bar moves and the status line says what is being looked
// at, in the preview's own words ("Anteprima anagrafica articoli in corso…" where a run says
// "Aggiornamento anagrafica articoli in corso..."); the "Riepilogo" is left to the runs.
#include "run/RunView.h"

namespace sostavo
{

class PreviewProgress final : public RunProgress
{
  public:
    explicit PreviewProgress(RunProgress& window) : m_window(window) {}

    void setProgressPosition(int position) override { m_window.setProgressPosition(position); }
    void setProgressMaximum(int maximum) override { m_window.setProgressMaximum(maximum); }
    void setProgressVisible(bool visible) override { m_window.setProgressVisible(visible); }
    void stepProgress() override { m_window.stepProgress(); }
    void setStatusText(const QString& text) override;
    void setSummaryText(Summary, const QString&) override {}
    void repaint() override { m_window.repaint(); }
    void processEvents() override { m_window.processEvents(); }
    void letWindowAnswer() override { m_window.letWindowAnswer(); }

  private:
    RunProgress& m_window;
};

} // namespace sostavo
