#include "KeyModel.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

TOvolan::TOvolan(QWidget *parent) : QWidget(parent), FKeys(new TKeyCollection(this))
{
    connect(FKeys, &TKeyCollection::Changed, this, [this] {
        updateGeometry();
        update();
    });
    resize(sizeHint());
}

TOvolan::~TOvolan() = default;

void TOvolan::SetKeys(TKeyCollection *keys)
{
    if (keys && keys != FKeys)
        FKeys->Assign(*keys);
    // The same collection may have been edited in place.
    updateGeometry();
    update();
}

void TOvolan::SetDesigning(bool designing)
{
    FDesigning = designing;
    update();
}

void TOvolan::SetLevel(TKeyLevel level)
{
    FLevel = level;
    update();
}

void TOvolan::SetCapsLock(bool on)
{
    FCapsLock = on;
    update();
}

QRect TOvolan::KeysExtent() const
{
    QRect extent;
    for (int i = 0; i < FKeys->GetCount(); ++i) {
        const TKey *key = FKeys->GetItem(i);
        extent |= QRect(key->Left * PixelsPerUnit, key->Top * PixelsPerUnit,
                        key->Width * PixelsPerUnit, key->Height * PixelsPerUnit);
    }
    return extent;
}

QSize TOvolan::sizeHint() const
{
    const QRect extent = KeysExtent();
    if (extent.isEmpty())
        return QSize(320, 120);
    return QSize(extent.right() + 1 + 8, extent.bottom() + 1 + 8);
}

void TOvolan::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0x3a, 0x3f, 0x47));
    for (int i = 0; i < FKeys->GetCount(); ++i) {
        const TKey *key = FKeys->GetItem(i);
        const QRectF r(key->Left * PixelsPerUnit + 1.5, key->Top * PixelsPerUnit + 1.5,
                       std::max(0, key->Width * PixelsPerUnit - 3),
                       std::max(0, key->Height * PixelsPerUnit - 3));
        if (r.isEmpty())
            continue;
        QPainterPath path;
        path.addRoundedRect(r, 4, 4);
        painter.fillPath(path, QColor(0xf4, 0xf5, 0xf7));
        painter.setPen(QColor(0x9a, 0xa0, 0xa8));
        painter.drawPath(path);
        QString caption = key->GetKeyCaption(FLevel);
        if (caption.isEmpty())
            caption = key->GetKeyCaption(klNormal);
        painter.setFont(DisplayFont(key->Font, caption));
        painter.setPen(QColor(0x20, 0x22, 0x26));
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, DisplayCaption(key->Font, caption));
    }
}
