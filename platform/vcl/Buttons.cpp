#include "Buttons.h"

#include "ActnList.h"
#include "Menus.h"

#include <QApplication>
#include <QBitmap>
#include <QCache>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionToolButton>

#include <cmath>

namespace {

// The style caches a button's look under its palette's key, so buttons of one text colour on one
// panel must share one palette: a palette changed for each paint has a new key every time and
// misses that cache, which costs most of a button's paint.
QPalette ButtonPalette(const QPalette &base, const std::optional<QColor> &textColor,
                       const std::optional<QColor> &faceColor)
{
    auto same = [&base](QPalette::ColorRole role, const std::optional<QColor> &color) {
        return !color || (base.color(QPalette::Active, role) == *color &&
                          base.color(QPalette::Inactive, role) == *color);
    };
    if (same(QPalette::ButtonText, textColor) && same(QPalette::Button, faceColor))
        return base;
    // Few colours are in use at a time; palettes of panels that changed theirs are dropped once
    // there are more than that.
    constexpr qsizetype MaxPalettes = 64;
    using Key = QPair<qint64, QPair<quint64, quint64>>;
    static QHash<Key, QPalette> palettes;
    const Key key(base.cacheKey(), {textColor ? quint64(textColor->rgba64()) : ~quint64(0),
                                    faceColor ? quint64(faceColor->rgba64()) : ~quint64(0)});
    const auto it = palettes.constFind(key);
    if (it != palettes.constEnd())
        return *it;
    if (palettes.size() >= MaxPalettes)
        palettes.clear();
    QPalette palette = base;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (textColor)
            palette.setColor(group, QPalette::ButtonText, *textColor);
        if (faceColor)
            palette.setColor(group, QPalette::Button, *faceColor);
    }
    return *palettes.insert(key, palette);
}

void DrawButton(QPainter &painter, const QStyleOptionToolButton &option, const QStyle *style)
{
    painter.save();
    // A caption too wide for the button is cut at its edge, as a button's window cuts it.
    painter.setClipRect(option.rect, Qt::IntersectClip);
    painter.setFont(option.font);
    style->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, nullptr);
    painter.restore();
}

bool SameLook(const QStyleOptionToolButton &a, const QStyleOptionToolButton &b)
{
    return a.rect.size() == b.rect.size() && a.state == b.state && a.direction == b.direction &&
           a.palette.cacheKey() == b.palette.cacheKey() &&
           a.palette.currentColorGroup() == b.palette.currentColorGroup() && a.font == b.font &&
           a.text == b.text && a.icon.cacheKey() == b.icon.cacheKey() && a.iconSize == b.iconSize &&
           a.toolButtonStyle == b.toolButtonStyle && a.subControls == b.subControls &&
           a.activeSubControls == b.activeSubControls && a.features == b.features &&
           a.arrowType == b.arrowType;
}

// The looks of the buttons last repainted in part. A control moving over its neighbours
// repaints a part of each of them at every step; drawn through the style, each costs what the
// moving one does, while its look, once drawn, only needs copying. Only a small number of bytes
// is kept, the looks used longest ago going first, so a window of many buttons holds no more.
class TPartLooks
{
public:
    static TPartLooks &Instance()
    {
        // Never freed: a button may go after the statics do.
        static auto *looks = new TPartLooks;
        return *looks;
    }

    const QImage *Find(const TSpeedButton *button, const QStyleOptionToolButton &option,
                       const QStyle *style, int scale)
    {
        const TLook *look = FLooks.object(button);
        if (!look)
            return nullptr;
        if (look->Style != style || look->Scale != scale || !SameLook(look->Option, option)) {
            FLooks.remove(button);
            return nullptr;
        }
        return &look->Image;
    }

    // Whether a look of `size` device pixels is small enough to keep.
    static bool Fits(const QSize &size)
    {
        return qint64(size.width()) * size.height() * 4 <= Budget / 8;
    }

    const QImage *Insert(const TSpeedButton *button, const QStyleOptionToolButton &option,
                         const QStyle *style, int scale, QImage image)
    {
        const qsizetype bytes = image.sizeInBytes();
        auto *look = new TLook{option, style, scale, std::move(image)};
        // Fits() keeps every look well under the budget, so the cache always takes it.
        FLooks.insert(button, look, bytes);
        return &look->Image;
    }

    void Forget(const TSpeedButton *button) { FLooks.remove(button); }

private:
    struct TLook
    {
        QStyleOptionToolButton Option;
        const QStyle *Style;
        int Scale;
        QImage Image;
    };
    static constexpr qsizetype Budget = 256 * 1024;

    // Costs are bytes: the looks used longest ago go first once the budget is spent.
    QCache<const TSpeedButton *, TLook> FLooks{Budget};
};

} // namespace

TSpeedButton::TSpeedButton(QObject *owner) : TGraphicControl(owner) {}

TSpeedButton::~TSpeedButton()
{
    // Off the panel while still a speed button, so that the panel forgets it as one.
    SetParent(nullptr);
    TPartLooks::Instance().Forget(this);
}

void TSpeedButton::SetCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Invalidate();
}

QFont TSpeedButton::GetFont() const
{
    if (FFont)
        return *FFont;
    return GetParent() ? GetParent()->font() : QApplication::font();
}

void TSpeedButton::SetFont(const QFont &font)
{
    if (FFont && *FFont == font && FFont->resolveMask() == font.resolveMask())
        return;
    FFont = font;
    Invalidate();
}

QColor TSpeedButton::GetFontColor() const
{
    if (FFontColor)
        return *FFontColor;
    return (GetParent() ? GetParent()->palette() : QApplication::palette())
        .color(QPalette::ButtonText);
}

void TSpeedButton::SetFontColor(const QColor &color)
{
    if (FFontColor && *FFontColor == color)
        return;
    FFontColor = color;
    Invalidate();
}

void TSpeedButton::SetFaceColor(const std::optional<QColor> &color)
{
    if (FFaceColor == color)
        return;
    FFaceColor = color;
    Invalidate();
}

void TSpeedButton::SetAction(TAction *action)
{
    disconnect(FActionChanged);
    FAction = action;
    if (FAction) {
        FActionChanged = connect(FAction, &QAction::changed, this, [this] { ActionChanged(); });
        ActionChanged();
    }
}

void TSpeedButton::ActionChanged()
{
    if (!FAction->GetCaption().isEmpty())
        SetCaption(FAction->GetCaption());
    SetEnabled(FAction->isEnabled());
    SetVisible(FAction->isVisible());
}

namespace {

// The icon made of a glyph, by the image's cache key: windows opened again set the same glyphs
// (a changed image has a key of its own).
QCache<qint64, QIcon> &GlyphIcons()
{
    static QCache<qint64, QIcon> icons(64);
    return icons;
}

} // namespace

void TSpeedButton::SetGlyph(const QImage &glyph)
{
    FGlyph = glyph;
    if (glyph.isNull()) {
        FIcon = QIcon();
    } else if (const QIcon *known = GlyphIcons().object(glyph.cacheKey())) {
        FIcon = *known;
    } else {
        QPixmap pixmap = QPixmap::fromImage(glyph);
        const QRgb transparent = glyph.pixel(0, glyph.height() - 1);
        pixmap.setMask(QBitmap::fromImage(glyph.createMaskFromColor(transparent, Qt::MaskInColor)));
        FIcon = QIcon(pixmap);
        GlyphIcons().insert(glyph.cacheKey(), new QIcon(FIcon));
    }
    Invalidate();
}

void TSpeedButton::SetDown(bool down)
{
    if (down == FDown)
        return;
    FDown = down;
    Invalidate();
}

void TSpeedButton::SetPressed(bool pressed)
{
    if (pressed == FPressed)
        return;
    FPressed = pressed;
    Invalidate();
}

void TSpeedButton::Click()
{
    if (FAction)
        FAction->ExecuteFrom(this);
    else
        SafeInvoke(OnClick, this);
}

QString TSpeedButton::AccessibleName() const
{
    if (!GetAccessibleName().isEmpty())
        return GetAccessibleName();
    QString name = FCaption;
    // "&&" stands for one ampersand; a single one only marks the accelerator.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('&'))
            name.remove(i, 1);
    }
    return name.isEmpty() ? objectName() : name;
}

void TSpeedButton::InitStyleOption(QStyleOptionToolButton &option) const
{
    // As QToolButton fills it in, without a widget to take the rest from.
    const TPanel *panel = GetParent();
    option.rect = GetBoundsRect();
    option.direction = panel ? panel->layoutDirection() : QGuiApplication::layoutDirection();
    option.palette =
        ButtonPalette(panel ? panel->palette() : QApplication::palette(), FFontColor, FFaceColor);
    option.font = GetFont();
    option.fontMetrics = QFontMetrics(option.font);
    option.state = QStyle::State_None;
    if (GetEnabled())
        option.state |= QStyle::State_Enabled;
    else
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    if (panel && panel->isActiveWindow())
        option.state |= QStyle::State_Active;
    if (FHovered && GetEnabled())
        option.state |= QStyle::State_MouseOver;
    // Held down it is sunken, latched down it is on, otherwise raised, as a tool button is when
    // pressed, checked or neither.
    if (FPressed)
        option.state |= QStyle::State_Sunken;
    if (FDown)
        option.state |= QStyle::State_On;
    if (!FPressed && !FDown)
        option.state |= QStyle::State_Raised;
    option.subControls = QStyle::SC_ToolButton;
    option.activeSubControls = FPressed ? QStyle::SC_ToolButton : QStyle::SC_None;
    option.features = QStyleOptionToolButton::None;
    option.arrowType = Qt::NoArrow;
    option.text = FCaption;
    option.icon = FIcon;
    option.iconSize = FGlyph.isNull() ? QSize() : FGlyph.size();
    if (FIcon.isNull())
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
    else if (FCaption.isEmpty())
        option.toolButtonStyle = Qt::ToolButtonIconOnly;
    else
        option.toolButtonStyle = Qt::ToolButtonTextBesideIcon;
    option.pos = GetBoundsRect().topLeft();
    FitCaption(option);
}

void TSpeedButton::Paint(QPainter &painter)
{
    const TPanel *panel = GetParent();
    QStyleOptionToolButton option;
    InitStyleOption(option);
    DrawButton(painter, option, panel ? panel->style() : QApplication::style());
}

void TSpeedButton::PaintPart(QPainter &painter)
{
    // A copied look is the same pixels only on a raster surface, at a whole number of its
    // pixels per point, placed on whole pixels.
    const QTransform transform = painter.deviceTransform();
    const qreal scale = transform.m11();
    const TPanel *panel = GetParent();
    const QStyle *style = panel ? panel->style() : QApplication::style();
    QStyleOptionToolButton option;
    InitStyleOption(option);
    if (painter.paintEngine()->type() != QPaintEngine::Raster ||
        transform.type() > QTransform::TxScale || transform.m22() != scale || scale < 1 ||
        scale != std::floor(scale) || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()) ||
        !TPartLooks::Fits(option.rect.size() * int(scale))) {
        DrawButton(painter, option, style);
        return;
    }
    const QSize pixels = option.rect.size() * int(scale);
    TPartLooks &looks = TPartLooks::Instance();
    const QImage *look = looks.Find(this, option, style, int(scale));
    if (!look) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        {
            QPainter offscreen(&image);
            offscreen.setPen(painter.pen());
            offscreen.setBrush(painter.brush());
            offscreen.setRenderHints(painter.renderHints());
            offscreen.translate(-option.rect.topLeft());
            DrawButton(offscreen, option, style);
        }
        look = looks.Insert(this, option, style, int(scale), std::move(image));
    }
    painter.drawImage(option.rect.topLeft(), *look);
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FLeftHeld = true;
        SetPressed(true);
    }
    SafeInvoke(OnMouseDown, this, Button, Shift, X, Y);
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y)
{
    // The handler may move the button under the pointer: whether it shows pressed follows where
    // the pointer is on it afterwards, not where it was.
    const QPoint onPanel = GetBoundsRect().topLeft() + QPoint(X, Y);
    QPointer<TSpeedButton> self(this);
    SafeInvoke(OnMouseMove, this, Shift, X, Y);
    if (self && FLeftHeld)
        SetPressed(GetBoundsRect().contains(onPanel));
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        FLeftHeld = false;
        SetPressed(false);
    }
    SafeInvoke(OnMouseUp, this, Button, Shift, X, Y);
}

void TSpeedButton::MouseEnter()
{
    FHovered = true;
    Invalidate();
}

void TSpeedButton::MouseLeave()
{
    FHovered = false;
    Invalidate();
}

void TSpeedButton::ReleasedClick()
{
    Click();
}

void TSpeedButton::ContextPopup(const QPoint &screenPoint)
{
    if (FPopupMenu)
        FPopupMenu->Popup(this, screenPoint);
}
