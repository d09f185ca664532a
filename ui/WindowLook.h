#pragma once
// Fonts and placement shared by the two windows.
#include <QFont>
#include <QIcon>

class QWidget;

namespace sostavo
{

// "Microsoft Sans Serif" (the TrueType cut of "MS Sans Serif", which the windows are laid out
// for) at 8 points where the system has it, else a family of similar widths (Liberation Sans,
// Arial), else the system's sans-serif, at 8 points.
QFont defaultWindowFont();

// "Arial" bold at the given pixel size; where Arial is missing, a font with its metrics
// (Liberation Sans) stands in.
QFont arialBold(int pixelSize);

// The program's own icon (packaging/sostavo.png, built into the program).
QIcon programIcon();

// Puts a top-level window's client area in the middle of its screen's available area.
void centreOnScreen(QWidget& window);

} // namespace sostavo
