#include "ui/WindowLook.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

} // namespace sostavo
