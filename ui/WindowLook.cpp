#include "ui/WindowLook.h"

#include "data/FolderHolders.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace sostavo
{

QFont defaultWindowFont()
{
    // The controls are sized for "MS Sans Serif", a bitmap font: Windows ships its TrueType
    // cut, "Microsoft Sans Serif", with the same widths and every letter, where the bitmap one
    // may be drawn without some (wine's stand-in loses the capital I). Where that is missing,
    // the first family with similar widths stands in, and only then the system's sans-serif,
    // whose wider glyphs may clip the longer texts. The bitmap font itself is never asked for.
    for (const char* family : {"Microsoft Sans Serif", "Liberation Sans", "Arial"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            QFont font(QString::fromLatin1(family));
            font.setStyleHint(QFont::SansSerif);
            font.setPointSize(8);
            return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

QFont arialBold(int pixelSize)
{
    const QString arial = QStringLiteral("Arial");
    if (!QFontDatabase::hasFamily(arial) &&
        !QFont::substitutes(arial).contains(QStringLiteral("Liberation Sans")))
        QFont::insertSubstitution(arial, QStringLiteral("Liberation Sans"));
    QFont font(arial);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

QIcon programIcon()
{
    return QIcon(QStringLiteral(":/sostavo/sostavo.png"));
}

void centreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

WindowNumber takeWindowNumber(const QString& folder)
{
    constexpr int Numbers = 16;
    if (!QDir().mkpath(folder))
        return {};
    for (int n = 0; n < Numbers; ++n) {
        auto mark = std::make_unique<QLockFile>(QStringLiteral("%1/finestra-%2.lock").arg(folder).arg(n));
        mark->setStaleLockTime(0); // a dead program's number is free, a live one's never
        if (mark->tryLock(0))
            return {n, std::move(mark)};
    }
    return {};
}

int windowNumber()
{
    static const WindowNumber taken = takeWindowNumber(liveMarksFolder());
    return taken.number;
}

void placeMainWindow(QWidget& window, int number)
{
    if (number < 0)
        number = windowNumber();
    centreOnScreen(window);
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    constexpr int Step = 24; // about a caption's height: the earlier window's caption stays in sight
    const QRect area = screen->availableGeometry();
    QPoint place = window.pos() + QPoint(Step, Step) * number;
    place.setX(std::min(place.x(), std::max(area.left(), area.right() - window.width())));
    place.setY(std::min(place.y(), std::max(area.top(), area.bottom() - window.height())));
    window.move(place);
}

} // namespace sostavo
