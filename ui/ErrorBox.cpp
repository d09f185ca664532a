#include "ui/ErrorBox.h"

#include "data/Errors.h"
#include "ui/Prompter.h"

#include <QStringList>
#include <exception>

namespace sostavo
{

QString errorBoxText(const QString& text)
{
    // Each line is a sentence of its own: an error that stopped a run has its own text on the
    // first line and the line that says where on the second.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines) {
        if (!line.isEmpty() && line.back().unicode() > u'.')
            line += u'.';
    }
    return lines.join(u'\n');
}

void runHandler(Prompter& prompter, QWidget* parent, const std::function<void()>& handler) noexcept
{
    QString text;
    try {
        handler();
        return;
    } catch (const Error& error) {
        text = error.text();
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("Errore sconosciuto");
    }
    prompter.showError(parent, errorBoxText(text));
}

} // namespace sostavo
