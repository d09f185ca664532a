#pragma once
// The application's one error handling: every event handler that can fail runs through
// runHandler, which catches whatever ends it and shows the text in the error box. No exception
// ever reaches Qt's event loop.
#include <QString>
#include <functional>

class QWidget;

namespace sostavo
{

class Prompter;

inline const QString ApplicationTitle = QStringLiteral("Sostavo");

// The text as the error box shows it: a full stop is added to each line whose last character's
// code is above that of "." (so "abc" and "123" get one, "abc." and "abc!" do not).
QString errorBoxText(const QString& text);

// Runs handler; an exception that ends it is shown through prompter's error box, parented to
// parent, and swallowed.
void runHandler(Prompter& prompter, QWidget* parent, const std::function<void()>& handler) noexcept;

} // namespace sostavo
