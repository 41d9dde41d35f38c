/*
 * Everything the keyboard does for touch beyond plain typing runs here, from colours to popups. A
 * press enters at KeyDown, which shows the preview and may start the long press timer; when that
 * fires, OpenStrip shows the alternates, and PointerMoved, KeyOver and PointerUp then follow the
 * finger. FPointer and FKey tie these steps to one press. Both popups share a path: FitPopup sizes
 * the cells, PlacePopup finds the spot and PopupPicture draws or fetches the image. Looks come
 * from ThemeColors through KeyLook. The keyboard's own properties at the end read and write the
 * state used by all this.
 */
#include "OvolanTouch.h"

#include "Ovolan_p.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Qt refuses a pixel size of 0 or less and would leave the font as it was, hence the floor of 1.
QFont SizedFont(QFont font, int pixels)
{
    font.setPixelSize(std::max(1, pixels));
    return font;
}

// Turns an sRGB channel from 0 to 1 into linear light, as luminance needs: 0.5 becomes about
// 0.214. The straight piece covers the darkest values.
double Channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool TypesText(const TOvolanPrivate *keyboard, const TKey *key)
{
    if (key->KeyType != ktNormal)
        return false;
    // The normal level stands in only when the present level has no value at all. A value of
    // blanks is not replaced, so it counts as no text even if the normal level has a letter.
    QString value = key->GetKeyValue(keyboard->KeyLevel(key));
    if (value.isEmpty())
        value = key->GetKeyValue(klNormal);
    return !value.trimmed().isEmpty();
}

// A key of 40 by 50 pixels gets a bubble of at least 50 by 70, which FitPopup may still enlarge.
// The text is twice the drawn size, but at least 18 pixels.
TPopupContent KeyPreviewContent(const TOvolanPrivate *keyboard, const TKey *key, QSize anchor)
{
    const TDrawnCaption drawn = keyboard->DrawnCaption(key);
    // QFontInfo gives the size really used; the font itself answers -1 when it was set in points.
    const int pixels = QFontInfo(drawn.Font).pixelSize();
    const TKeyLook look = keyboard->LookOf(key, false);
    return {{drawn.Text},
            -1,
            QSize(int(anchor.width() * 1.25), int(anchor.height() * 1.4)),
            SizedFont(drawn.Font, std::max(18, pixels * 2)),
            look,
            look};
}

// All cells share the width of the widest text plus 12. With cells of 40 and a widest text of 50,
// each cell becomes 62, and three texts make a popup 186 wide. The grown cell is written back into
// the content because drawing and CellAt count in it.
QSize FitPopup(TPopupContent &content)
{
    const QFontMetrics metrics(content.Font);
    QSize &cell = content.Cell;
    for (const QString &text : content.Texts)
        cell.setWidth(std::max(cell.width(), metrics.horizontalAdvance(text) + 12));
    cell.setHeight(std::max(cell.height(), metrics.height() + 8));
    return QSize(cell.width() * int(content.Texts.size()), cell.height());
}

QRect PlacePopup(QSize size, const QRect &anchor, const QRect &room)
{
    QRect placed(QPoint(anchor.center().x() - size.width() / 2, anchor.top() - size.height()),
                 size);
    // Without a valid room, as when no screen is known, the popup simply stays above the anchor.
    if (room.isValid()) {
        // An anchor from 10 to 49 and a popup 56 high would put the top at -46; in a room starting
        // at 0 it goes to 50 instead, just below the key. QRect's bottom is its last pixel, hence
        // the +1 here and in the limits.
        if (placed.top() < room.top())
            placed.moveTop(std::min(anchor.bottom() + 1, room.bottom() - size.height() + 1));
        // std::clamp needs its lower limit not to exceed the upper one. The inner max keeps that
        // true for a popup wider than the room, which then starts at the left edge.
        placed.moveLeft(std::clamp(placed.left(), room.left(),
                                   std::max(room.left(), room.right() - size.width() + 1)));
        // A popup taller than the room could have been moved above it; this comes last so that its
        // top stays visible.
        placed.moveTop(std::max(placed.top(), room.top()));
    }
    return placed;
}

QPixmap PopupPicture(const TPopupContent &content, QSize size, qreal dpr)
{
    const TKeyLook &look = content.Look, &chosenLook = content.ChosenLook;
    // The key must name everything that changes the picture, or a stale one would be returned; a
    // new field that is drawn has to be added here. The ratio goes in as whole 1024ths, so 1.25
    // becomes 1280. The height of the cell is covered by the popup's, which FitPopup makes equal.
    QString cacheKey = QString::asprintf(
        "ovolan-popup:%d,%d,%d,%d,%lld,%llx,%llx,%llx,%llx,%llx,%llx,", size.width(), size.height(),
        content.Cell.width(), content.Chosen, qint64(std::llround(dpr * 1024)),
        qulonglong(look.Face.rgba64()), qulonglong(look.Frame.rgba64()),
        qulonglong(look.Text.rgba64()), qulonglong(chosenLook.Face.rgba64()),
        qulonglong(chosenLook.Frame.rgba64()), qulonglong(chosenLook.Text.rgba64()));
    // The separator keeps the texts "a" and "b" apart from the single text "ab".
    cacheKey += content.Font.key() + QLatin1Char('\x1f') + content.Texts.join(QLatin1Char('\x1f'));
    QPixmap pixmap;
    if (QPixmapCache::find(cacheKey, &pixmap))
        return pixmap;
    // The pixmap holds device pixels, 75 by 105 for a size of 50 by 70 at a ratio of 1.5. Once the
    // ratio is set on it, the painter works in device independent pixels.
    pixmap = QPixmap((QSizeF(size) * dpr).toSize());
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A darker edge sets the popup off from the keys it lies over.
    const QRect all(QPoint(), size);
    painter.fillRect(all, look.Frame.darker(160));
    painter.fillRect(all.adjusted(1, 1, -1, -1), look.Frame);
    painter.setFont(content.Font);
    for (int i = 0; i < content.Texts.size(); ++i) {
        // Cell 2 of width 62 starts at 124. CellAt undoes this same sum, so a gap between cells
        // would have to be added in both.
        const QRectF cell(i * content.Cell.width(), 0, content.Cell.width(), content.Cell.height());
        const TKeyLook &cellLook = i == content.Chosen ? chosenLook : look;
        QPainterPath path;
        path.addRoundedRect(cell.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        painter.fillPath(path, cellLook.Face);
        painter.setPen(cellLook.Text);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, content.Texts.at(i));
    }
    // The painter has to let go of the pixmap before it is copied into the cache and returned.
    painter.end();
    QPixmapCache::insert(cacheKey, pixmap);
    return pixmap;
}

// The weights add up to 1, so white gives 1 and black 0. Alpha plays no part.
double RelativeLuminance(const QColor &color)
{
    return 0.2126 * Channel(color.redF()) + 0.7152 * Channel(color.greenF()) +
           0.0722 * Channel(color.blueF());
}

// The order of the colours does not matter. Yellow has a luminance of 0.9278, so against black it
// gives 0.9778 / 0.05, about 19.6. The 0.05 also keeps the divisor above zero.
double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TThemeColors ThemeColors(TOvolan::TTheme theme, const QPalette &palette)
{
    switch (theme) {
    case TOvolan::thLight:
        return {QColor(0xd4, 0xd7, 0xdc), QColor(0xff, 0xff, 0xff), QColor(0x9a, 0xa0, 0xa8),
                QColor(0x1f, 0x23, 0x28), QColor(0xa9, 0xc3, 0xe8), QColor(0x2f, 0x5f, 0xa8),
                QColor(0x10, 0x14, 0x1a)};
    case TOvolan::thDark:
        return {QColor(0x17, 0x18, 0x1b), QColor(0x3a, 0x3d, 0x44), QColor(0x5a, 0x5e, 0x66),
                QColor(0xf2, 0xf3, 0xf5), QColor(0x2f, 0x5f, 0xa8), QColor(0x8a, 0xb4, 0xf8),
                QColor(0xff, 0xff, 0xff)};
    case TOvolan::thHighContrast:
        // White on black at rest and black on yellow held down: 21:1 and 19.6:1.
        return {QColor(0x00, 0x00, 0x00), QColor(0x00, 0x00, 0x00), QColor(0xff, 0xff, 0xff),
                QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0x00), QColor(0xff, 0xff, 0x00),
                QColor(0x00, 0x00, 0x00)};
    // Only this theme goes on to the code below and depends on the palette; the three above return
    // fixed colours.
    case TOvolan::thPalette:
        break;
    }
    const QColor window = palette.color(QPalette::Window);
    const QColor button = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Highlight);
    // Held down, the face takes on some of the highlight and keeps the button's text, which the
    // palette made to be read on it.
    auto mix = [](const QColor &a, const QColor &b, double share) {
        // Each channel moves the given share of the way from a to b: from 0.2 towards 1.0 with a
        // share of 0.35 gives 0.48.
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                                float(a.greenF() + (b.greenF() - a.greenF()) * share),
                                float(a.blueF() + (b.blueF() - a.blueF()) * share))
            .toRgb();
    };
    // darker(125) divides the brightness by 1.25 and darker(150) by 1.5: a grey of 240 becomes
    // 192, one of 60 becomes 40.
    return {(window.lightness() > 128 ? window.darker(125) : window.darker(150)).toRgb(),
            button,
            palette.color(QPalette::Mid),
            palette.color(QPalette::ButtonText),
            mix(button, highlight, 0.35),
            highlight,
            palette.color(QPalette::ButtonText)};
}

// The keyboard is the parent and so owns the popup, yet the ToolTip flag makes it a window of its
// own. That is why its geometry is in global pixels and it may reach beyond the keyboard.
TTouchPopup::TTouchPopup(QWidget *keyboard, const QString &name)
    : QWidget(keyboard, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::WindowTransparentForInput)
{
    setObjectName(name);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TTouchPopup::Show(const QStringList &texts, const QFont &font, const TKeyLook &look,
                       const TKeyLook &chosenLook, QSize cell, const QRect &anchor)
{
    Show(TPopupContent{texts, -1, cell, font, look, chosenLook}, anchor);
}

void TTouchPopup::Show(TPopupContent content, const QRect &anchor)
{
    FContent = std::move(content);
    setFont(FContent.Font);
    // Fitting works on the stored content, so that painting and CellAt see the grown cells, and
    // has to come before placing, which needs the final size.
    const QSize size = FitPopup(FContent);
    const QScreen *screen = parentWidget()->screen();
    setGeometry(PlacePopup(size, anchor, screen ? screen->availableGeometry() : QRect()));
    show();
    // show() does nothing for a popup already visible, and an unchanged geometry brings no
    // repaint, so new content needs its own update.
    update();
}

int TTouchPopup::CellAt(const QPoint &global) const
{
    // An empty cell would lead to a division by zero below.
    if (!isVisible() || FContent.Cell.isEmpty())
        return -1;
    const QPoint local = global - geometry().topLeft();
    // Negative positions must be sorted out before the division, which rounds towards zero: -5 /
    // 62 is 0 and would hit the first cell. The right end is checked through the index.
    if (local.x() < 0 || local.y() < 0 || local.y() >= height())
        return -1;
    const int index = local.x() / FContent.Cell.width();
    return index < FContent.Texts.size() ? index : -1;
}

// An index of -1 clears the choice. Moves within one cell end at the test and cause no repaint.
void TTouchPopup::Choose(int index)
{
    if (index == FContent.Chosen)
        return;
    FContent.Chosen = index;
    update();
}

void TTouchPopup::paintEvent(QPaintEvent *)
{
    QPainter(this).drawPixmap(0, 0, PopupPicture(FContent, size(), devicePixelRatioF()));
}

TTouchState::TTouchState(TOvolanPrivate *keyboard) : d(keyboard) {}

// The timers are made when first needed, the long press's at the first press, the double tap's
// at the first tap on Shift: most keyboards on a form are never pressed.
QTimer *TTouchState::LongPressTimer()
{
    if (!FLongPress) {
        FLongPress = new QTimer(d->q);
        // Tests find the timers by name and drive them.
        FLongPress->setObjectName(QStringLiteral("LongPressTimer"));
        FLongPress->setSingleShot(true);
        QObject::connect(FLongPress, &QTimer::timeout, d->q, [this] { OpenStrip(); });
    }
    return FLongPress;
}

QTimer *TTouchState::DoubleTapTimer()
{
    // Nothing is connected to this timer: it only measures a span, and TapShift asks whether it is
    // still running.
    if (!FDoubleTap) {
        FDoubleTap = new QTimer(d->q);
        FDoubleTap->setObjectName(QStringLiteral("ShiftDoubleTapTimer"));
        FDoubleTap->setSingleShot(true);
        FDoubleTap->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
    return FDoubleTap;
}

// The timers are made late, so a null one is normal here.
void TTouchState::StopTimer(QTimer *timer)
{
    if (timer)
        timer->stop();
}

// Fractional edges are widened to whole pixels, so the result covers the whole key.
QRect TTouchState::GlobalKeyRect(const TKey *key) const
{
    const QRect r = d->q->KeyRect(key).toAlignedRect();
    return QRect(d->q->mapToGlobal(r.topLeft()), r.size());
}

// Worked out anew at each call, so a changed theme or palette shows at the next paint.
TThemeColors TTouchState::Colors() const
{
    return ThemeColors(Theme, d->q->palette());
}

void TTouchState::KeyDown(int pointer, TKey *key, bool repeats)
{
    // While a strip is open, further presses must not replace FKey and FPointer, which its release
    // still needs.
    if (FStrip && FStrip->isVisible())
        return;
    TOvolan *q = d->q;
    if (KeyPreview && TypesText(d, key)) {
        if (!FPreview)
            FPreview = new TTouchPopup(q, QStringLiteral("KeyPreview"));
        const QRect anchor = GlobalKeyRect(key);
        FPreview->Show(KeyPreviewContent(d, key, anchor.size()), anchor);
    }
    // One long press can be pending at a time. A new press drops the former one, even if it cannot
    // start its own.
    QTimer *longPress = LongPressTimer();
    longPress->stop();
    FKey = nullptr;
    if (!repeats && LongPressMs > 0 && !key->GetAlternates(q->KeyLevel(key)).isEmpty()) {
        FPointer = pointer;
        FKey = key;
        longPress->start(LongPressMs);
    }
}

void TTouchState::OpenStrip()
{
    // The press is looked up again because it may have ended or left the key since the timer
    // started; the strip opens only for a key still held with the pointer over it.
    const auto held = d->Held.constFind(FPointer);
    if (!FKey || held == d->Held.constEnd() || held->Key != FKey || !held->Over)
        return;
    TOvolan *q = d->q;
    if (FPreview)
        FPreview->hide();
    if (!FStrip)
        FStrip = new TTouchPopup(q, QStringLiteral("AlternatesStrip"));
    const TDrawnCaption drawn = d->DrawnCaption(FKey);
    const QRect anchor = GlobalKeyRect(FKey);
    const int pixels = std::max(14, int(QFontInfo(drawn.Font).pixelSize() * 1.3));
    QFont font = DisplayFont(FKey->Font, FKey->GetKeyCaption(klNormal));
    FStrip->Show(FKey->GetAlternates(q->KeyLevel(FKey)), SizedFont(font, pixels), Look(FKey, false),
                 Look(FKey, true),
                 QSize(std::max(28, anchor.width()), std::max(28, anchor.height())), anchor);
}

// Off the strip CellAt gives -1, which clears the choice, but the move still counts as the
// strip's.
bool TTouchState::PointerMoved(int pointer, const QPointF &pos)
{
    if (!FStrip || !FStrip->isVisible() || pointer != FPointer)
        return false;
    FStrip->Choose(FStrip->CellAt(d->q->mapToGlobal(pos.toPoint())));
    return true;
}

void TTouchState::KeyOver(int pointer, bool over)
{
    // Coming back onto the key restarts nothing: once the pointer has left, this press opens no
    // strip.
    if (over)
        return;
    if (FPreview)
        FPreview->hide();
    if (pointer == FPointer)
        StopTimer(FLongPress);
}

TTouchState::TRelease TTouchState::PointerUp(int pointer, const QPointF &pos)
{
    TRelease release;
    if (FPreview)
        FPreview->hide();
    // A pointer other than the long press's gets the empty answer, so its release goes on as
    // usual.
    if (pointer != FPointer)
        return release;
    StopTimer(FLongPress);
    if (FStrip && FStrip->isVisible()) {
        release.Taken = true;
        // The cell has to be read before the strip is hidden, since CellAt gives -1 for a hidden
        // popup. A release on a cell types its text, one back on the pressed key acts as that key,
        // and one elsewhere types nothing.
        const int chosen = FStrip->CellAt(d->q->mapToGlobal(pos.toPoint()));
        if (chosen >= 0)
            release.Text = FStrip->Texts().at(chosen);
        else
            release.TypeKey = d->q->KeyAt(pos) == FKey;
        FStrip->hide();
    }
    FKey = nullptr;
    return release;
}

// Ends the press without typing. A locked Shift stays locked.
void TTouchState::Cancel()
{
    StopTimer(FLongPress);
    FKey = nullptr;
    if (FPreview)
        FPreview->hide();
    if (FStrip)
        FStrip->hide();
}

// From the normal level, a first tap latches and starts the timer, a second within the interval
// locks, and a third returns to normal. A second tap that comes too late unlatches instead.
void TTouchState::TapShift()
{
    if (ShiftLocked()) {
        FShiftLocked = false;
        d->Level = klNormal;
    } else if (d->Level == klShift && FDoubleTap && FDoubleTap->isActive()) {
        FDoubleTap->stop();
        FShiftLocked = true;
    } else {
        // The flag can outlive its level when the level changed by another way. Cleared here, it
        // cannot make this fresh latch look locked.
        FShiftLocked = false;
        d->Level = d->Level == klShift ? klNormal : klShift;
        if (d->Level == klShift)
            DoubleTapTimer()->start();
        else
            StopTimer(FDoubleTap);
    }
}

// The flag counts only while the Shift level is on, so both have to be asked.
bool TTouchState::ShiftLocked() const
{
    return FShiftLocked && d->Level == klShift;
}

QColor TTouchState::Background() const
{
    return Colors().Background;
}

TKeyLook KeyLook(const TThemeColors &c, const TKey *key, bool down)
{
    TKeyLook look =
        down ? TKeyLook{c.DownFace, c.DownFrame, c.DownText} : TKeyLook{c.Face, c.Frame, c.Text};
    // The key's own colours win over the theme's.
    if (key->Color != clNone) {
        const QColor own = ColorToQColor(key->Color);
        // An own grey of 208 becomes about 160 when held down, with a frame of about 130 in both
        // states.
        look.Face = down ? own.darker(130).toRgb() : own;
        look.Frame = own.darker(160).toRgb();
    }
    if (key->Font.GetColor() != clWindowText)
        look.Text = ColorToQColor(key->Font.GetColor());
    return look;
}

TKeyLook TTouchState::Look(const TKey *key, bool down) const
{
    return KeyLook(Colors(), key, down);
}

// The painter's pen and font may be left changed, so the caller must not count on them afterwards.
void TTouchState::PaintExtras(QPainter &painter, const TKey *key, const QRectF &face,
                              const TDrawnCaption &drawn, const TKeyLook &look) const
{
    const TOvolan *q = d->q;
    if (key->KeyType == ktShift && ShiftLocked()) {
        // A locked Shift is underlined, so that it is told apart from a latched one.
        const qreal bar = std::max(2.0, face.height() * 0.07);
        // On a face 40 high the bar is 2.8 thick and starts 7 above the bottom edge, centred over
        // two fifths of the width.
        const QRectF mark(face.center().x() - face.width() * 0.2, face.bottom() - bar * 2.5,
                          face.width() * 0.4, bar);
        painter.fillRect(mark, look.Text);
    }
    if (!ShowLevelHints || key->KeyType != ktNormal)
        return;
    const QString shown = q->ShownCaption(key);
    const int pixels = std::max(6, int(QFontInfo(drawn.Font).pixelSize() * 0.5));
    const qreal inset = std::max(2.0, face.height() * 0.08);
    const QRectF room = face.adjusted(inset, inset * 0.5, -inset, -inset * 0.5);
    painter.setPen(look.Text);
    for (auto [level, corner] : {std::pair{klShift, Qt::AlignLeft | Qt::AlignTop},
                                 std::pair{klAltGr, Qt::AlignRight | Qt::AlignBottom}}) {
        const QString caption = key->GetKeyCaption(level);
        // A caption that differs from the shown one only by case gives no hint: "a" does not get
        // an "A" in its corner, while "1" does get its "!".
        if (caption.isEmpty() || caption.compare(shown, Qt::CaseInsensitive) == 0)
            continue;
        painter.setFont(SizedFont(DisplayFont(key->Font, caption), pixels));
        painter.drawText(room, int(corner) | Qt::TextSingleLine,
                         DisplayCaption(key->Font, caption));
    }
}

bool TOvolan::GetKeyPreview() const
{
    return d->Touch->KeyPreview;
}

void TOvolan::SetKeyPreview(bool on)
{
    d->Touch->KeyPreview = on;
    // A bubble already open goes at once; there is none before the first preview.
    if (!on && d->Touch->Preview())
        d->Touch->Preview()->hide();
}

int TOvolan::GetLongPressMs() const
{
    return d->Touch->LongPressMs;
}

void TOvolan::SetLongPressMs(int ms)
{
    // Negative times become 0, which KeyDown takes as no long press. A timer already running keeps
    // its old time.
    d->Touch->LongPressMs = std::max(0, ms);
}

TOvolan::TTheme TOvolan::GetTheme() const
{
    return d->Touch->Theme;
}

void TOvolan::SetTheme(TTheme theme)
{
    // A popup already open keeps the colours it was shown with; the repaint reaches only the
    // keyboard.
    d->Touch->Theme = theme;
    update();
}

bool TOvolan::GetShowLevelHints() const
{
    return d->Touch->ShowLevelHints;
}

void TOvolan::SetShowLevelHints(bool on)
{
    d->Touch->ShowLevelHints = on;
    update();
}

bool TOvolan::IsShiftLocked() const
{
    return d->Touch->ShiftLocked();
}
