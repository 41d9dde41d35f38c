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
    const QSize size = keyboard.sizeHint();
    const QSize pixels(int(std::lround(size.width() * scale)),
                       int(std::lround(size.height() * scale)));
    if (pixels.width() > MaxRenderSide || pixels.height() > MaxRenderSide)
        throw Exception(QStringLiteral("the picture would be %1x%2 pixels; at most %3 a side are "
                                       "drawn (try a smaller --scale)")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(MaxRenderSide));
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
