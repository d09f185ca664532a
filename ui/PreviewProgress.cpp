/*
 * Replaces a status text that exactly equals a section's run status with that section's preview
 * wording, and passes other texts on unchanged.
 */
#include "ui/PreviewProgress.h"

#include "run/SectionTable.h"

namespace sostavo
{

void PreviewProgress::setStatusText(const QString& text)
{
    for (const SectionInfo& section : RunSections)
        if (text == QString::fromUtf8(section.status)) {
            m_window.setStatusText(QStringLiteral("Anteprima %1 in corso…").arg(section.nameText()));
            return;
        }
    m_window.setStatusText(text);
}

} // namespace sostavo
