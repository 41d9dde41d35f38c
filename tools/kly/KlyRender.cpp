#include "KlyRender.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

QImage RenderLayout(const TKeyCollection &keys, TKeyLevel level, double scale,
                    TOvolan::TTheme theme)
{
    if (!(scale >= MinRenderScale && scale <= MaxRenderScale))
        throw Exception(QStringLiteral("the scale %1 lies outside %2 to %3")
                            .arg(scale)
                            .arg(MinRenderScale)
                            .arg(MaxRenderScale));
    TOvolan keyboard;
    keyboard.GetKeys()->Assign(keys);
    keyboard.SetLevel(level);
    keyboard.SetTheme(theme);
    // Sized in doubles: keys far apart ask for more pixels than an int counts.
    const QSizeF natural = keyboard.NaturalSize();
    const double width = std::round(natural.width() * scale);
    const double height = std::round(natural.height() * scale);
    if (width > MaxRenderSide || height > MaxRenderSide)
        throw Exception(QStringLiteral("the picture would be %1x%2 pixels; at most %3 a side are "
                                       "drawn (try a smaller --scale)")
                            .arg(qint64(width))
                            .arg(qint64(height))
                            .arg(MaxRenderSide));
    const QSize pixels{int(width), int(height)};
    // Drawn by the widget itself at the picture's size, as a keyboard that large shows at run
    // time: its captions are laid out in fonts of that size, not stretched from a smaller one.
    // Shown, though never on a screen, so that it lays out as it does on one.
    keyboard.setAttribute(Qt::WA_DontShowOnScreen);
    keyboard.resize(pixels);
    keyboard.show();
    QCoreApplication::processEvents();

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        keyboard.render(&painter);
    }
    return image;
}
