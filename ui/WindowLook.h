#pragma once
// Fonts and placement shared by the two windows.
#include <QFont>
#include <QIcon>
#include <QLockFile>
#include <memory>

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

// Which of this user's main windows this program's is: 0 for the first, 1 for one opened while the
// first is open, and so on; a number is free again when its program ends. Taken on first call and
// kept for the life of the program.
int windowNumber();

// The first number of 0..15 that no live program holds among the lock files "finestra-<n>.lock" of
// folder, with its lock file, held until the mark goes (none, and number 0, when all are taken or
// the folder cannot be made).
struct WindowNumber {
    int number = 0;
    std::unique_ptr<QLockFile> mark;
};
WindowNumber takeWindowNumber(const QString& folder);

// centreOnScreen, then the window moved right and down by about a caption's height for each number
// (windowNumber() when none is given), so that a second window does not hide the first; within the
// screen.
void placeMainWindow(QWidget& window, int number = -1);

} // namespace sostavo
