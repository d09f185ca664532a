#include "ui/ErrorBox.h"

#include "data/Errors.h"
#include "ui/Prompter.h"

#include <exception>

namespace sostavo
{

QString errorBoxText(const QString& text)
{
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + u'.';
    return text;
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
