#include "KlyRender.h"

#include "SysUtils.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

QImage RenderLayout(const TKeyCollection &keys, TKeyLevel level, double scale)
{
    if (!(scale >= MinRenderScale && scale <= MaxRenderScale))
        throw Exception(QStringLiteral("the scale %1 lies outside %2 to %3")
                            .arg(scale)
                            .arg(MinRenderScale)
                            .arg(MaxRenderScale));
    TOvolan keyboard;
    keyboard.GetKeys()->Assign(keys);
    keyboard.SetLevel(level);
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
    const QSize size = keyboard.sizeHint();
    const QSize pixels{int(width), int(height)};
    // Shown, though never on a screen, so that the keyboard lays out its buttons as it does at
    // run time before it is drawn.
    keyboard.setAttribute(Qt::WA_DontShowOnScreen);
    keyboard.resize(size);
    keyboard.show();
    QCoreApplication::processEvents();

    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // Drawn as on a screen of that many device pixels a pixel, so text and frames stay sharp.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        keyboard.render(&painter);
    }
    image.setDevicePixelRatio(1);
    return image;
}
