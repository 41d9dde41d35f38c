#include "Ovolan_p.h"

#include "OvolanAids.h"
#include "OvolanTouch.h"

#include "Forms.h"
#include "KlyFormat.h"
#include "SysUtils.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The free border around the keys, in widget pixels.
constexpr int KeyboardMargin = 4;
// The smallest size in pixels a caption follows the keys down to, and the smallest it shrinks
// to where it is too wide for its key; below that, it is elided.
constexpr int ReadableCaptionPixels = 7;
constexpr int LeastCaptionPixels = 6;
// The mouse is one pointer among the touch points, whose ids are never negative.
constexpr int MousePointer = -1;

// A key's place in layout pixels. A 32-bit place times four leaves int; a double holds it exactly.
QRectF LayoutRect(const TKey *key)
{
    return QRectF(double(qint64(key->Left) * PixelsPerUnit),
                  double(qint64(key->Top) * PixelsPerUnit), key->Width * PixelsPerUnit,
                  key->Height * PixelsPerUnit);
}

bool Repeats(const TKey *key)
{
    if (key->Repeat != krByType)
        return key->Repeat == krRepeat;
    const TKeyType type = key->KeyType;
    return type == ktBackspace || type == ktLeft || type == ktRight || type == ktUp ||
           type == ktDown;
}

bool IsLatchOrLock(TKeyType type)
{
    return type == ktShift || type == ktAltGr || type == ktCapsLock;
}

// The key a special key sends, or 0 for keys that send text or nothing.
int QtKeyOf(TKeyType type)
{
    switch (type) {
    case ktEscape:
        return Qt::Key_Escape;
    case ktEnter:
        return Qt::Key_Return;
    case ktTabulator:
        return Qt::Key_Tab;
    case ktBackspace:
        return Qt::Key_Backspace;
    case ktInsert:
        return Qt::Key_Insert;
    case ktDelete:
        return Qt::Key_Delete;
    case ktHome:
        return Qt::Key_Home;
    case ktEnd:
        return Qt::Key_End;
    case ktPageUp:
        return Qt::Key_PageUp;
    case ktPageDown:
        return Qt::Key_PageDown;
    case ktLeft:
        return Qt::Key_Left;
    case ktRight:
        return Qt::Key_Right;
    case ktUp:
        return Qt::Key_Up;
    case ktDown:
        return Qt::Key_Down;
    default:
        return 0;
    }
}

// The text a hardware keyboard attaches to the same key; text editors insert a tab from it.
QString TextOfSpecialKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
        return QStringLiteral("\r");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    default:
        return QString();
    }
}

// A function key's number, with or without the F: "F5", "f5" or "5".
int FunctionNumberOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[Ff]?([0-9]{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    const int number = match.captured(1).toInt();
    return number >= 1 && number <= 12 ? number : 0;
}

// What Caps Lock makes of a single letter that has an upper and a lower case; other text stays.
QString CapsLocked(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    if (codes.size() != 1 || !QChar::isLetter(codes.first()) ||
        QChar::toUpper(codes.first()) == QChar::toLower(codes.first()))
        return text;
    return text.toUpper();
}

// Qt names the Latin-1 characters by their upper-case code; other text has no key of its own.
int QtKeyOfText(const QString &text)
{
    const QList<uint> codes = text.toUcs4();
    if (codes.size() != 1)
        return Qt::Key_unknown;
    const char32_t code = codes.first();
    const char32_t upper = QChar::toUpper(code);
    const char32_t key = upper <= 0xff ? upper : code;
    if (key < 0x20 || (key >= 0x7f && key < 0xa0) || key > 0xff)
        return Qt::Key_unknown;
    return int(key);
}

// A key that Caps Lock shifts: a Normal key typing one letter that has an upper and lower case.
bool IsLetterKey(const TKey *key)
{
    if (key->KeyType != ktNormal)
        return false;
    const QString value = key->GetKeyValue(klNormal);
    const QList<uint> codes = value.toUcs4();
    return codes.size() == 1 && QChar::isLetter(codes.first()) &&
           QChar::toUpper(codes.first()) != QChar::toLower(codes.first());
}

QString ValueAt(const TKey *key, TKeyLevel level)
{
    const QString value = key->GetKeyValue(level);
    return value.isEmpty() ? key->GetKeyValue(klNormal) : value;
}

void SendToFocusWidget(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text,
                       bool autoRepeat)
{
    SendKeyPressAndRelease(QApplication::focusWidget(), qtKey, modifiers, text, autoRepeat);
}

} // namespace

void SendKeyPressAndRelease(QObject *target, int qtKey, Qt::KeyboardModifiers modifiers,
                            const QString &text, bool autoRepeat)
{
    QPointer<QObject> receiver = target;
    if (!receiver)
        return;
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(receiver, &press);
    // The press may have closed and freed the receiver, an Escape in a dialog for one.
    if (!receiver)
        return;
    QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(receiver, &release);
}

int FunctionKeyNumber(const TKey &key)
{
    // The key properties dialog greys a Function key's values, so a key made there holds its
    // number only in the caption.
    const int number = FunctionNumberOf(key.GetKeyValue(klNormal));
    return number ? number : FunctionNumberOf(key.GetKeyCaption(klNormal));
}

namespace {

// The widget that shows the keys.
class TWidgetHost : public TKeyboardHost
{
public:
    explicit TWidgetHost(TOvolan *widget) : FWidget(widget) {}
    QRect Area() const override { return FWidget->rect(); }
    void Repaint(const QRect &area) override { FWidget->update(area); }
    void RepaintAll() override { FWidget->update(); }
    QPaintDevice *MetricsDevice() override { return FWidget; }
    void Acted(TKey *key) override
    {
        // Screen readers hear of the press before the program's own handlers run.
        if (TOvolanAids *aids = TOvolanPrivate::Get(FWidget)->Aids.get())
            aids->StateChanged();
        emit FWidget->KeyPressed(key);
    }

private:
    TOvolan *FWidget;
};

} // namespace

TOvolanPrivate::TOvolanPrivate(TOvolan *keyboard)
    : TOvolanPrivate(keyboard, std::make_unique<TWidgetHost>(keyboard))
{
    q = keyboard;
    Touch = std::make_unique<TTouchState>(this);
}

TOvolanPrivate::TOvolanPrivate(QObject *owner, std::unique_ptr<TKeyboardHost> host)
    : Owner(owner), Host(std::move(host)), Keys(new TKeyCollection(owner))
{
    // One connection for all that follows the keys: a form may hold thousands of keyboards.
    QObject::connect(Keys, &TKeyCollection::Changed, owner, [this] { KeysChanged(); });
}

void TOvolanPrivate::KeysChanged()
{
    // Held keys may be gone.
    ++KeysGeneration;
    GridValid = false;
    Captions.clear();
    ReleaseAllKeys(true);
    if (q)
        q->updateGeometry();
    if (Aids)
        Aids->KeysChanged();
}

QTimer *TOvolanPrivate::MadeRepeatTimer()
{
    // Made when a key first repeats: most keyboards on a form are never pressed.
    if (!RepeatTimer) {
        RepeatTimer = new QTimer(Owner);
        QObject::connect(RepeatTimer, &QTimer::timeout, Owner, [this] { RepeatHeldKey(); });
    }
    return RepeatTimer;
}

void TOvolanPrivate::StopRepeating()
{
    if (RepeatTimer)
        RepeatTimer->stop();
}

TOvolanPrivate::~TOvolanPrivate() = default;

TOvolan::TOvolan(QWidget *parent) : QWidget(parent), d(std::make_unique<TOvolanPrivate>(this))
{
    // A plain QApplication (Qt Designer, a user's program) never registered them.
    RegisterWindowsFonts();
    // Clicking a key must leave the focus on the field being typed into.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    resize(sizeHint());
    d->Aids = std::make_unique<TOvolanAids>(this);
}

TOvolan::~TOvolan() = default;

void SetOvolanTypist(TOvolan *keyboard, TOvolanTypist typist)
{
    TOvolanPrivate::Get(keyboard)->Typist = std::move(typist);
}

TKeyCollection *TOvolan::GetKeys() const
{
    return d->Keys;
}

void TOvolan::SetKeys(TKeyCollection *keys)
{
    if (keys && keys != d->Keys)
        d->Keys->Assign(*keys);
    // The same collection may have been edited in place.
    d->GridValid = false;
    d->Captions.clear();
    updateGeometry();
    update();
}

QByteArray TOvolan::GetKeysLayout() const
{
    QByteArray bytes = LayoutToLines(*d->Keys);
    // uic copies the bytes into a C string literal as they are, where "??" followed by one of
    // =/'()!<>- is a trigraph. Outside of texts JSON has no "??".
    return bytes.replace("??", "?\\u003f");
}

void TOvolan::SetKeysLayout(const QByteArray &bytes)
{
    // Hosts set properties from their own event handlers and form loaders, where nothing
    // catches; a bad value has to end here.
    try {
        d->Keys->ReplaceKeys(LayoutFromBytes(bytes));
    } catch (...) {
        qWarning("%s: KeysLayout is not a keyboard layout, the keys stay as they were: %s",
                 qPrintable(objectName().isEmpty() ? QStringLiteral("TOvolan") : objectName()),
                 qPrintable(CurrentExceptionMessage()));
    }
}

bool TOvolan::IsDesigning() const
{
    return d->Designing;
}

void TOvolan::SetDesigning(bool designing)
{
    ::SetDesigning(this, designing);
}

TKeyLevel TOvolan::GetLevel() const
{
    return d->Level;
}

void TOvolan::SetLevel(TKeyLevel level)
{
    d->ChangeLooks([&] { d->Level = level; });
}

bool TOvolan::GetCapsLock() const
{
    return d->CapsLock;
}

void TOvolan::SetCapsLock(bool on)
{
    d->ChangeLooks([&] { d->CapsLock = on; });
}

QRectF TOvolan::KeysExtent() const
{
    return d->KeysExtent();
}

QRectF TOvolanPrivate::KeysExtent() const
{
    QRectF extent;
    for (int i = 0; i < Keys->GetCount(); ++i)
        extent |= LayoutRect(Keys->GetItem(i));
    return extent;
}

QSizeF TOvolan::NaturalSize() const
{
    return d->NaturalSize();
}

QSizeF TOvolanPrivate::NaturalSize() const
{
    const QRectF extent = KeysExtent();
    if (extent.isEmpty())
        return QSizeF(320, 120);
    return extent.size() + QSizeF(2 * KeyboardMargin, 2 * KeyboardMargin);
}

QSize TOvolan::sizeHint() const
{
    const QSizeF natural = NaturalSize();
    auto side = [](qreal pixels) { return int(std::min<qreal>(pixels, QWIDGETSIZE_MAX)); };
    return QSize(side(natural.width()), side(natural.height()));
}

quint64 TOvolanPrivate::KeyPlacesFingerprint() const
{
    // FNV-1a over every key's place and size: cheap beside drawing them.
    quint64 hash = 14695981039346656037ull;
    auto mix = [&hash](quint64 value) {
        hash ^= value;
        hash *= 1099511628211ull;
    };
    mix(quint64(Keys->GetCount()));
    for (int i = 0; i < Keys->GetCount(); ++i) {
        const TKey *key = Keys->GetItem(i);
        mix(quint64(quint32(key->Left)) << 32 | quint32(key->Top));
        mix(quint64(key->Width) << 8 | key->Height);
    }
    return hash;
}

void TOvolanPrivate::ValidateKeyGrid() const
{
    if (GridValid)
        return;
    GridValid = true;
    GridFingerprint = KeyPlacesFingerprint();
    GridExtent = KeysExtent();
    std::vector<TCellRect> rects(std::size_t(Keys->GetCount()));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const TKey *key = Keys->GetItem(int(i));
        rects[i] = {key->Left, key->Top, qint64(key->Left) + key->Width,
                    qint64(key->Top) + key->Height};
    }
    KeyGrid.Assign(rects);
}

QTransform TOvolanPrivate::KeyTransform() const
{
    ValidateKeyGrid();
    const QRectF extent = GridExtent;
    if (extent.isEmpty())
        return QTransform();
    const QRectF area =
        QRectF(Host->Area())
            .adjusted(KeyboardMargin, KeyboardMargin, -KeyboardMargin, -KeyboardMargin);
    const qreal scale = std::max<qreal>(
        0, std::min(area.width() / extent.width(), area.height() / extent.height()));
    const QPointF offset = area.center() - extent.center() * scale;
    return QTransform::fromTranslate(offset.x(), offset.y()).scale(scale, scale);
}

qreal TOvolan::KeyScale() const
{
    return d->KeyTransform().m11();
}

QRectF TOvolan::KeyRect(const TKey *key) const
{
    return d->KeyRect(key);
}

QRectF TOvolanPrivate::KeyRect(const TKey *key) const
{
    return KeyTransform().mapRect(LayoutRect(key));
}

TKey *TOvolan::KeyAt(const QPointF &pos) const
{
    return d->KeyAt(pos);
}

TKey *TOvolanPrivate::KeyAt(const QPointF &pos) const
{
    const QTransform transform = KeyTransform();
    // The transform only scales and moves; undone by hand, since Qt takes a scale small enough
    // for keys far apart as no scale at all.
    const qreal scale = transform.m11();
    if (GridExtent.isEmpty() || scale <= 0)
        return nullptr;
    const QPointF units = (pos - QPointF(transform.dx(), transform.dy())) / (scale * PixelsPerUnit);
    const double x = std::floor(units.x()), y = std::floor(units.y());
    if (!(std::abs(x) < 0x1p40 && std::abs(y) < 0x1p40))
        return nullptr;
    // The keys within a unit of the point: rounding in the scale never hides one from a point
    // on its edge, and only a key's own rectangle decides, below, so that a point on the edge
    // finds what the drawing shows there.
    const TCellRect around{qint64(x) - 1, qint64(y) - 1, qint64(x) + 2, qint64(y) + 2};
    int topmost = -1;
    KeyGrid.ForEachMeeting(around, [&](int index) {
        // Keys drawn later lie on top.
        if (index < topmost)
            return;
        const QRectF r = transform.mapRect(LayoutRect(Keys->GetItem(index)));
        if (!r.isEmpty() && r.contains(pos))
            topmost = index;
    });
    return topmost >= 0 ? Keys->GetItem(topmost) : nullptr;
}

bool TOvolan::IsKeyDown(const TKey *key) const
{
    return d->IsKeyDown(key);
}

bool TOvolanPrivate::IsKeyDown(const TKey *key) const
{
    switch (key->KeyType) {
    case ktShift:
        if (Level == klShift)
            return true;
        break;
    case ktAltGr:
        if (Level == klAltGr)
            return true;
        break;
    case ktCapsLock:
        if (CapsLock)
            return true;
        break;
    default:
        break;
    }
    for (const THeldKey &held : Held)
        if (held.Key == key && held.Over)
            return true;
    return false;
}

TKeyLevel TOvolan::KeyLevel(const TKey *key) const
{
    return d->KeyLevel(key);
}

TKeyLevel TOvolanPrivate::KeyLevel(const TKey *key) const
{
    if (Level == klAltGr || !CapsLock || !IsLetterKey(key))
        return Level;
    // Caps Lock with Shift gives the lower case back, as on a hardware keyboard.
    return Level == klShift ? klNormal : klShift;
}

bool TOvolanPrivate::CapsLockUnderAltGr(const TKey *key) const
{
    return CapsLock && Level == klAltGr && key->KeyType == ktNormal;
}

QString TOvolan::ShownCaption(const TKey *key) const
{
    return d->ShownCaption(key);
}

QString TOvolanPrivate::ShownCaption(const TKey *key) const
{
    QString caption = key->GetKeyCaption(KeyLevel(key));
    if (caption.isEmpty())
        caption = key->GetKeyCaption(klNormal);
    return CapsLockUnderAltGr(key) ? CapsLocked(caption) : caption;
}

void TOvolan::SetRepeatTiming(int delayMs, int intervalMs)
{
    d->RepeatDelay = std::max(0, delayMs);
    d->RepeatInterval = std::max(1, intervalMs);
}

bool TOvolan::IsRepeating() const
{
    return d->RepeatTimer && d->RepeatTimer->isActive();
}

TDrawnCaption TOvolanPrivate::DrawnCaption(const TKey *key) const
{
    const QTransform transform = KeyTransform();
    return CaptionOf(key, transform.mapRect(KeyFace(key)), transform.m11());
}

QRectF TOvolanPrivate::KeyFace(const TKey *key)
{
    const QRectF layout = LayoutRect(key);
    return QRectF(layout.x() + 1.5, layout.y() + 1.5, std::max<qreal>(0, layout.width() - 3),
                  std::max<qreal>(0, layout.height() - 3));
}

TDrawnCaption TOvolanPrivate::DrawnCaptionAt(const TKey *key, const QRectF &face, qreal scale) const
{
    const QString caption = ShownCaption(key);
    TDrawnCaption drawn{DisplayFont(key->Font, caption), DisplayCaption(key->Font, caption)};
    if (drawn.Text.isEmpty() || face.width() <= 0 || face.height() <= 0)
        return drawn;

    // The font follows the keys by the same factor, so that a caption keeps its shape, except
    // that it never gets smaller than still reads; then, where it is too wide for its key, it
    // shrinks a little further, and what still does not fit is elided. Fonts come in whole
    // pixels.
    QPaintDevice *device = Host->MetricsDevice();
    const int designPixels = QFontInfo(drawn.Font).pixelSize();
    int pixels = int(std::lround(designPixels * scale));
    if (pixels < ReadableCaptionPixels)
        pixels = std::min(designPixels, ReadableCaptionPixels);
    pixels = std::max(1, std::min(pixels, int(face.height())));
    const QFont designed = drawn.Font;
    auto sizeFont = [&](int size) {
        pixels = size;
        drawn.Font = designed;
        if (pixels == designPixels)
            return;
        drawn.Font.setPixelSize(pixels);
        // A face of fixed bitmap sizes cannot be drawn at any other; a scalable one stands in.
        if (!QFontDatabase::isSmoothlyScalable(QFontInfo(drawn.Font).family()))
            drawn.Font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    };
    auto widthAt = [&](int size) {
        sizeFont(size);
        return QFontMetricsF(drawn.Font, device).horizontalAdvance(drawn.Text);
    };
    // The glyphs' own side bearings keep the text off the key's frame.
    const qreal room = face.width();
    const int largest = pixels;
    qreal width = widthAt(largest);
    if (width > room && pixels > LeastCaptionPixels) {
        // The largest size that fits, found from the width's share of the room, since a text
        // grows about as its font: each size tried loads a font, which a first paint waits on.
        width = widthAt(std::clamp(int(pixels * room / width), LeastCaptionPixels, largest - 1));
        while (width > room && pixels > LeastCaptionPixels)
            width = widthAt(pixels - 1);
        while (width <= room && pixels + 1 < largest) {
            const qreal larger = widthAt(pixels + 1);
            if (larger > room) {
                width = widthAt(pixels - 1);
                break;
            }
            width = larger;
        }
    }
    if (width > room)
        drawn.Text = QFontMetricsF(drawn.Font, device).elidedText(drawn.Text, Qt::ElideRight, room);
    return drawn;
}

void TOvolan::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    d->Paint(painter, event->region());
}

void TOvolanPrivate::Paint(QPainter &painter, const QRegion &dirty)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(dirty.boundingRect(), Touch ? Touch->Background() : WindowColors().Background);
    // Keys moved or resized in place since the last look are hit where they are now drawn.
    if (GridValid && KeyPlacesFingerprint() != GridFingerprint)
        GridValid = false;
    const QTransform transform = KeyTransform();
    // Every key the repainted area touches is drawn again, in order, so that keys lying over
    // others stay on top.
    for (int i = 0; i < Keys->GetCount(); ++i) {
        const TKey *key = Keys->GetItem(i);
        if (dirty.intersects(KeyDirtyRect(key, transform)))
            PaintKey(painter, key, transform);
    }
}

TKeyLook TOvolanPrivate::LookOf(const TKey *key, bool down) const
{
    return Touch ? Touch->Look(key, down) : KeyLook(WindowColors(), key, down);
}

TThemeColors TOvolanPrivate::WindowColors()
{
    // A keyboard in a window of its own has no theme property: it takes the application's
    // palette, as a TOvolan does by default.
    return ThemeColors(TOvolan::thPalette, QGuiApplication::palette());
}

QRect TOvolanPrivate::KeyDirtyRect(const TKey *key, const QTransform &transform)
{
    // The frame lies inside the key's rectangle; a pixel more takes in the edge's smoothing.
    return transform.mapRect(LayoutRect(key)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void TOvolanPrivate::UpdateKey(const TKey *key)
{
    Host->Repaint(KeyDirtyRect(key, KeyTransform()));
}

void TOvolanPrivate::ChangeLooks(const std::function<void()> &change)
{
    // Only the keys whose state or caption the change turned over are drawn again.
    const int count = Keys->GetCount();
    std::vector<std::pair<bool, QString>> before(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TKey *key = Keys->GetItem(i);
        before[std::size_t(i)] = {IsKeyDown(key), ShownCaption(key)};
    }
    change();
    if (Aids)
        Aids->StateChanged();
    if (Keys->GetCount() != count) {
        Host->RepaintAll();
        return;
    }
    const QTransform transform = KeyTransform();
    for (int i = 0; i < count; ++i) {
        const TKey *key = Keys->GetItem(i);
        const auto &[down, caption] = before[std::size_t(i)];
        if (IsKeyDown(key) != down || ShownCaption(key) != caption)
            Host->Repaint(KeyDirtyRect(key, transform));
    }
}

void TOvolanPrivate::DrawFace(QPainter &painter, const QRectF &face, qreal scale,
                              const TKeyLook &look)
{
    // Drawn in device pixels and placed on a whole one, so that a face is never resampled; its
    // place within the pixel is part of what is kept, so that the smoothing of its edges is the
    // one it would have drawn directly.
    const qreal dpr = painter.paintEngine()->paintDevice()->devicePixelRatio();
    const QRectF device(face.x() * dpr, face.y() * dpr, face.width() * dpr, face.height() * dpr);
    const qreal pen = scale * dpr;
    const qreal radius = 4 * pen;
    const qreal grow = pen / 2 + 1;
    const QRect bounds = device.adjusted(-grow, -grow, grow, grow).toAlignedRect();
    const QRectF inside = device.translated(-QPointF(bounds.topLeft()));
    // The rows between the rounded corners are all alike: one of them is kept, and drawn down the
    // straight sides. A row more on either side keeps the corners' smoothing whole.
    const int topRows = int(std::ceil(inside.top() + radius)) + 1;
    int straight = int(std::floor(inside.bottom() - radius)) - 1 - topRows;
    if (straight < 2)
        straight = 0;
    const int keptRows = bounds.height() - std::max(straight - 1, 0);
    auto fixed = [](qreal value) { return qint64(std::llround(value * 1024)); };
    const QString cacheKey = QString::asprintf(
        "ovolan-face:%d,%d,%lld,%lld,%lld,%lld,%lld,%llx,%llx", bounds.width(), bounds.height(),
        fixed(inside.x()), fixed(inside.y()), fixed(inside.width()), fixed(inside.height()),
        fixed(pen), qulonglong(look.Face.rgba64()), qulonglong(look.Frame.rgba64()));
    QPixmap pixmap;
    if (!QPixmapCache::find(cacheKey, &pixmap)) {
        // Drawn shorter by the straight rows left out, whole rows, so that its corners and their
        // smoothing are those of the full face.
        QImage kept(bounds.width(), keptRows, QImage::Format_ARGB32_Premultiplied);
        kept.fill(Qt::transparent);
        {
            QPainter into(&kept);
            into.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(inside.adjusted(0, 0, 0, keptRows - bounds.height()), radius,
                                radius);
            into.fillPath(path, look.Face);
            into.setPen(QPen(look.Frame, pen));
            into.drawPath(path);
        }
        pixmap = QPixmap::fromImage(std::move(kept));
        QPixmapCache::insert(cacheKey, pixmap);
    }
    const QPointF at = QPointF(bounds.topLeft()) / dpr;
    if (straight == 0) {
        pixmap.setDevicePixelRatio(dpr);
        painter.drawPixmap(at, pixmap);
        return;
    }
    // Rows of the face from rows of the kept picture, one to one or one row stretched.
    auto rows = [&](int faceRow, int faceRows, int keptRow, int count) {
        painter.drawPixmap(
            QRectF(at.x(), at.y() + faceRow / dpr, bounds.width() / dpr, faceRows / dpr), pixmap,
            QRectF(0, keptRow, bounds.width(), count));
    };
    const int bottomRows = bounds.height() - topRows - straight;
    rows(0, topRows, 0, topRows);
    rows(topRows, straight, topRows, 1);
    rows(topRows + straight, bottomRows, topRows + 1, bottomRows);
}

const TDrawnCaption &TOvolanPrivate::CaptionOf(const TKey *key, const QRectF &face,
                                               qreal scale) const
{
    const QString caption = ShownCaption(key);
    TCaptionEntry &entry = Captions[key];
    if (!entry.Valid || entry.Caption != caption || entry.Font != key->Font ||
        entry.Face != face.size() || entry.Scale != scale) {
        entry.Drawn = DrawnCaptionAt(key, face, scale);
        entry.Caption = caption;
        entry.Font.Assign(key->Font);
        entry.Face = face.size();
        entry.Scale = scale;
        entry.Valid = true;
    }
    return entry.Drawn;
}

void TOvolanPrivate::PaintKey(QPainter &painter, const TKey *key, const QTransform &transform)
{
    const QRectF r = KeyFace(key);
    if (r.isEmpty())
        return;
    // Painted in widget pixels: under the layout's transform, glyphs would keep the advances of
    // their unscaled size and crowd together.
    const QRectF face = transform.mapRect(r);
    const qreal scale = transform.m11();
    const TKeyLook look = LookOf(key, IsKeyDown(key));
    DrawFace(painter, face, scale, look);
    const TDrawnCaption &drawn = CaptionOf(key, face, scale);
    if (!drawn.Text.isEmpty()) {
        painter.setFont(drawn.Font);
        painter.setPen(look.Text);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, drawn.Text);
    }
    if (Touch)
        Touch->PaintExtras(painter, key, face, drawn, look);
}

bool TOvolan::event(QEvent *event)
{
    // The aids come first: while scanning, a click anywhere is the switch. Only the events they
    // watch look at d, which is still being made when the keys' collection becomes a child.
    if (TOvolanAids::Watches(event->type()) && d->Aids && d->Aids->KeyboardEvent(event))
        return true;
    if (event->type() == DesigningChangeEvent()) {
        d->Designing = ::IsDesigning(this);
        d->ReleaseAllKeys();
        update();
        return true;
    }
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        // While designing, an ignored touch comes back as the mouse, which the designer handles.
        if (d->Designing)
            break;
        const auto *touch = static_cast<QTouchEvent *>(event);
        for (const QEventPoint &point : touch->points()) {
            switch (point.state()) {
            case QEventPoint::Pressed:
                d->PointerDown(point.id(), point.position());
                break;
            case QEventPoint::Updated:
                d->PointerMoved(point.id(), point.position());
                break;
            case QEventPoint::Released:
                d->PointerUp(point.id(), point.position());
                break;
            default:
                break;
            }
        }
        event->accept();
        return true;
    }
    case QEvent::TouchCancel:
        d->ReleaseAllKeys();
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void TOvolan::mousePressEvent(QMouseEvent *event)
{
    if (d->Designing || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    d->PointerDown(MousePointer, event->position());
}

void TOvolan::mouseMoveEvent(QMouseEvent *event)
{
    if (d->Designing || !d->Held.contains(MousePointer)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    d->PointerMoved(MousePointer, event->position());
}

void TOvolan::mouseReleaseEvent(QMouseEvent *event)
{
    if (d->Designing || event->button() != Qt::LeftButton || !d->Held.contains(MousePointer)) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    d->PointerUp(MousePointer, event->position());
}

void TOvolan::hideEvent(QHideEvent *event)
{
    // A hidden keyboard gets no release; its held keys must not go on repeating.
    d->ReleaseAllKeys();
    QWidget::hideEvent(event);
}

// Repeating keys act as they go down and then while held; the others act as a button does,
// when released over the key, so that sliding off a key takes the press back.
void TOvolanPrivate::PointerDown(int pointer, const QPointF &pos)
{
    TKey *key = KeyAt(pos);
    if (!key)
        return;
    Held.insert(pointer, THeldKey{key, true});
    UpdateKey(key);
    if (Touch)
        Touch->KeyDown(pointer, key, Repeats(key));
    if (!Repeats(key))
        return;
    RepeatPointer = pointer;
    MadeRepeatTimer()->start(RepeatDelay);
    // Acting last: the receiver of the key may change the keys, which releases them.
    ActOnKey(key, false);
}

void TOvolanPrivate::PointerMoved(int pointer, const QPointF &pos)
{
    const auto held = Held.find(pointer);
    if (held == Held.end() || (Touch && Touch->PointerMoved(pointer, pos)))
        return;
    const bool over = KeyAt(pos) == held->Key;
    if (over == held->Over)
        return;
    held->Over = over;
    if (Touch)
        Touch->KeyOver(pointer, over);
    if (!over && pointer == RepeatPointer)
        StopRepeating();
    UpdateKey(held->Key);
}

void TOvolanPrivate::PointerUp(int pointer, const QPointF &pos)
{
    const auto held = Held.find(pointer);
    if (held == Held.end())
        return;
    TKey *key = held->Key;
    const TTouchState::TRelease release =
        Touch ? Touch->PointerUp(pointer, pos) : TTouchState::TRelease{};
    const bool acts =
        release.Taken ? release.TypeKey : held->Over && KeyAt(pos) == key && !Repeats(key);
    Held.erase(held);
    if (pointer == RepeatPointer)
        StopRepeating();
    UpdateKey(key);
    if (!release.Text.isEmpty())
        TypeText(key, release.Text);
    else if (acts)
        ActOnKey(key, false);
}

void TOvolanPrivate::ReleaseAllKeys(bool keysGone)
{
    const QHash<int, THeldKey> released = std::exchange(Held, {});
    StopRepeating();
    if (Touch)
        Touch->Cancel();
    if (keysGone)
        Host->RepaintAll();
    else
        for (const THeldKey &held : released)
            UpdateKey(held.Key);
}

void TOvolanPrivate::RepeatHeldKey()
{
    const auto held = Held.constFind(RepeatPointer);
    if (held == Held.constEnd() || !held->Over) {
        RepeatTimer->stop();
        return;
    }
    RepeatTimer->setInterval(RepeatInterval);
    ActOnKey(held->Key, true);
}

void TOvolanPrivate::ActOnKey(TKey *key, bool autoRepeat)
{
    // Whatever a receiver or an observer throws is reported here, not passed through Qt.
    try {
        const TKeyType type = key->KeyType;
        if (IsLatchOrLock(type)) {
            ChangeLooks([&] {
                if (type == ktCapsLock)
                    CapsLock = !CapsLock;
                else if (type == ktShift && Touch)
                    Touch->TapShift();
                else if (type == ktShift)
                    Level = Level == klShift ? klNormal : klShift;
                else {
                    if (Touch)
                        Touch->Unlock();
                    Level = Level == klAltGr ? klNormal : klAltGr;
                }
            });
            // A locked Shift is down as a latched one is, but marked.
            if (type == ktShift)
                UpdateKey(key);
            Host->Acted(key);
            return;
        }

        // The latch applies to this key only; a repeat keeps the state its first press had.
        if (!autoRepeat)
            RepeatModifiers = Level == klShift ? Qt::ShiftModifier : Qt::NoModifier;
        const Qt::KeyboardModifiers modifiers = RepeatModifiers;
        const TKeyLevel level = KeyLevel(key);
        const bool capsUnderAltGr = CapsLockUnderAltGr(key);
        if (Level != klNormal && !(Touch && Touch->ShiftLocked()))
            ChangeLooks([&] { Level = klNormal; });

        int qtKey = 0;
        QString text;
        // Text carries no modifiers: the level is in the text already, and a modifier would let
        // the receiver read it as a shortcut.
        Qt::KeyboardModifiers sent = Qt::NoModifier;
        if (type == ktNormal) {
            text = ValueAt(key, level);
            // Alt Gr has no shifted level of its own: Caps Lock shifts the letter it gives.
            if (capsUnderAltGr)
                text = CapsLocked(text);
            qtKey = text.isEmpty() ? 0 : QtKeyOfText(text);
        } else if (type == ktFunction) {
            const int number = FunctionKeyNumber(*key);
            qtKey = number ? Qt::Key_F1 + number - 1 : 0;
            sent = modifiers;
        } else {
            qtKey = QtKeyOf(type);
            sent = modifiers;
            if (qtKey == Qt::Key_Tab && modifiers.testFlag(Qt::ShiftModifier))
                qtKey = Qt::Key_Backtab;
            text = TextOfSpecialKey(qtKey);
        }

        const QPointer<QObject> self(Owner);
        const quint64 generation = KeysGeneration;
        if (qtKey != 0 && Typist)
            Typist(qtKey, sent, text, autoRepeat, type == ktNormal);
        else if (qtKey != 0)
            SendToFocusWidget(qtKey, sent, text, autoRepeat);
        // The receiver may have freed the keyboard or its keys.
        if (self && generation == KeysGeneration)
            Host->Acted(key);
    } catch (...) {
        HandleEventException();
    }
}

void TOvolanPrivate::TypeText(TKey *key, const QString &text)
{
    try {
        if (Level != klNormal && !(Touch && Touch->ShiftLocked()))
            ChangeLooks([&] { Level = klNormal; });
        const QPointer<QObject> self(Owner);
        const quint64 generation = KeysGeneration;
        if (Typist)
            Typist(QtKeyOfText(text), Qt::NoModifier, text, false, true);
        else
            SendToFocusWidget(QtKeyOfText(text), Qt::NoModifier, text, false);
        if (self && generation == KeysGeneration)
            Host->Acted(key);
    } catch (...) {
        HandleEventException();
    }
}
