#include "KeyModel.h"

#include "SysUtils.h"

#include <QApplication>
#include <QCache>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSet>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QThreadStorage>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

void CheckSize(const char *field, int value)
{
    if (value < 0 || value > MaxKeySize)
        throw ERangeError(QStringLiteral("%1 %2 is out of range 0..%3")
                              .arg(QLatin1String(field))
                              .arg(value)
                              .arg(MaxKeySize));
}

int LevelIndex(TKeyLevel level)
{
    if (level < klNormal || level > klAltGr)
        throw ERangeError(QStringLiteral("key level %1 is out of range 0..2").arg(int(level)));
    return int(level);
}

const TSymbolKey *SymbolKeyFor(const TFont &font, const QString &caption)
{
    if (caption.size() != 1 ||
        font.GetName().compare(QLatin1String(SymbolFontName), Qt::CaseInsensitive) != 0)
        return nullptr;
    return SymbolKeyOfCode(caption.at(0).unicode());
}

// Buttons are windowless and only their int rectangle bounds them: a button lies exactly at four
// pixels a unit wherever its edges stay inside int, and is held at int's ends beyond. QRect takes
// a rectangle at int's first pixel for a flipped one, so the first pixel is left out.
int ControlPixels(std::int32_t units, int sizePixels)
{
    const qint64 pixels = qint64(units) * PixelsPerUnit;
    return int(std::clamp<qint64>(pixels, std::numeric_limits<int>::min() + 1,
                                  qint64(std::numeric_limits<int>::max()) - sizePixels));
}

bool RealFaceDraws(const TFont &font, char16_t code)
{
    if (!FontFaceInstalled(font.GetName()))
        return false;
    QFont face = font.ToQFont();
    face.setStyleStrategy(QFont::NoFontMerging);
    return QFontMetrics(face).inFontUcs4(code);
}

} // namespace

QString SymbolArrowText(const TFont &font, const QString &caption, bool faceDrawsCode)
{
    const TSymbolKey *entry = SymbolKeyFor(font, caption);
    if (!entry || faceDrawsCode)
        return caption;
    return QString::fromUcs4(&entry->Arrow, 1);
}

void AssignKeyFont(TKey &key, const TFont &font)
{
    const TFont current = key.Font;
    key.Font.Assign(font);
    // A symbol key's caption is a code of the symbol face, a letter in any other.
    if (SymbolKeyFor(current, key.GetKeyCaption(klNormal))) {
        key.Font.SetName(current.GetName());
        key.Font.SetCharset(current.GetCharset());
    }
}

QString DisplayCaption(const TFont &font, const QString &caption)
{
    const TSymbolKey *entry = SymbolKeyFor(font, caption);
    if (!entry)
        return caption;
    return SymbolArrowText(font, caption, RealFaceDraws(font, entry->Code));
}

namespace {

// A font as a key of the shared fonts: equal, and asking for the same attributes.
struct TSharedFontKey
{
    QFont Font;
    bool operator==(const TSharedFontKey &other) const
    {
        return Font == other.Font && Font.resolveMask() == other.Font.resolveMask();
    }
};

size_t qHash(const TSharedFontKey &key, size_t seed = 0)
{
    return qHash(key.Font, seed) ^ key.Font.resolveMask();
}

// One QFont for every equal font that buttons and keyboards are drawn in: a layout's keys mostly
// share a few fonts, and each QFont of its own would hold its own private data and resolve its
// own font engine. Copies are implicitly shared, so a caller that changes its copy changes only
// that.
QFont SharedFont(const QFont &font)
{
    // Per thread, as QFont is reentrant but not thread-safe; bounded, for a program that goes
    // through many fonts. QThreadStorage, not thread_local, here and below: loaded by dlopen (the
    // designer's package, plugins), this library's thread_local would be a dynamic TLS block, which
    // older LeakSanitizers can misread and crash on at exit; and the main thread's fonts go with
    // the application rather than outlive it.
    static QThreadStorage<QSet<TSharedFontKey>> perThread;
    QSet<TSharedFontKey> &fonts = perThread.localData();
    constexpr qsizetype MaxSharedFonts = 256;
    const TSharedFontKey key{font};
    const auto found = fonts.constFind(key);
    if (found != fonts.constEnd())
        return found->Font;
    if (fonts.size() >= MaxSharedFonts)
        fonts.clear();
    fonts.insert(key);
    return font;
}

// What a caption's fit depends on.
struct TFitQuery
{
    QFont Font;
    QSize Room;
    QString Text;

    bool operator==(const TFitQuery &other) const
    {
        return Room == other.Room && Text == other.Text && Font == other.Font;
    }
};

size_t qHash(const TFitQuery &query, size_t seed = 0)
{
    return qHashMulti(seed, query.Font, query.Room.width(), query.Room.height(), query.Text);
}

} // namespace

QFont DisplayFont(const TFont &font, const QString &caption)
{
    enum TFace
    {
        fcAsNamed,
        fcSymbolFace,
        fcStandIn
    };
    const TSymbolKey *entry = SymbolKeyFor(font, caption);
    const TFace face = !entry                             ? fcAsNamed
                       : RealFaceDraws(font, entry->Code) ? fcSymbolFace
                                                          : fcStandIn;
    // Keys are made one after another, mostly in one font: the font last asked for is answered
    // without making a QFont to look it up by.
    struct TLast
    {
        TFont Font;
        TFace Face = fcAsNamed;
        QFont Result;
        bool Valid = false;
    };
    static QThreadStorage<TLast> perThread;
    TLast &last = perThread.localData();
    if (last.Valid && last.Face == face && last.Font == font)
        return last.Result;

    QFont result = font.ToQFont();
    if (face != fcAsNamed) {
        // The arrows' strokes are thin beside a letter's, in the symbol face and in the faces
        // that stand in for it alike: in bold they weigh what a letter weighs.
        result.setBold(true);
        if (face == fcStandIn)
            result.setFamilies({QStringLiteral("Symbola"), QStringLiteral("DejaVu Sans")});
    }
    last.Font.Assign(font);
    last.Face = face;
    last.Result = SharedFont(result);
    last.Valid = true;
    return last.Result;
}

TFittedCaption FitCaption(const QFont &font, const QString &text, int pixels, const QSizeF &room,
                          QPaintDevice *device)
{
    TFittedCaption fitted{font, text};
    if (text.isEmpty() || room.width() <= 0 || room.height() <= 0)
        return fitted;
    const int designPixels = QFontInfo(font).pixelSize();
    pixels = std::max(1, std::min(pixels, int(room.height())));
    auto sizeFont = [&] {
        if (pixels == designPixels)
            return;
        fitted.Font.setPixelSize(pixels);
        // A face of fixed bitmap sizes cannot be drawn at any other; a scalable one stands in.
        if (!QFontDatabase::isSmoothlyScalable(QFontInfo(fitted.Font).family()))
            fitted.Font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    };
    auto metrics = [&] {
        return device ? QFontMetricsF(fitted.Font, device) : QFontMetricsF(fitted.Font);
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto widest = [&] {
        const QFontMetricsF m = metrics();
        qreal width = 0;
        for (const QString &line : lines)
            width = std::max(width, m.horizontalAdvance(line));
        return width;
    };
    // The glyphs' own side bearings keep the text off the key's frame.
    sizeFont();
    qreal width = widest();
    while (width > room.width() && pixels > LeastFittedCaptionPixels) {
        --pixels;
        sizeFont();
        width = widest();
    }
    if (width > room.width()) {
        const QFontMetricsF m = metrics();
        QStringList elided;
        for (const QString &line : lines)
            elided << m.elidedText(line, Qt::ElideRight, room.width());
        fitted.Text = elided.join(QLatin1Char('\n'));
    }
    return fitted;
}

void TKeyControl::FitCaption(QStyleOptionToolButton &option) const
{
    const QSize size = option.rect.size();
    if (size != FFitSize || option.text != FFitCaption || option.font != FFitFont) {
        FFitSize = size;
        FFitCaption = option.text;
        FFitFont = option.font;
        // The tool button draws its label inside its frame; a pixel more keeps it off the frame.
        const QStyle *style = GetParent() ? GetParent()->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option) + 1;
        const QSize room(size.width() - 2 * margin, size.height() - 2 * margin);
        // Every window opened makes its key buttons anew; a caption is measured once per font and
        // room in the process, not once per button (measuring shapes the text).
        struct TFits
        {
            QCache<TFitQuery, TFittedCaption> Cache{1024};
        };
        static QThreadStorage<TFits> perThread;
        QCache<TFitQuery, TFittedCaption> &fits = perThread.localData().Cache;
        const TFitQuery query{option.font, room, option.text};
        const TFittedCaption *known = fits.object(query);
        if (!known) {
            auto *fitted = new TFittedCaption(::FitCaption(
                option.font, option.text, QFontInfo(option.font).pixelSize(), QSizeF(room)));
            fits.insert(query, fitted);
            known = fitted;
        }
        if (known->Text == option.text && known->Font == option.font)
            FFitted.reset();
        else
            FFitted = std::make_unique<TFittedCaption>(*known);
    }
    if (!FFitted)
        return;
    option.text = FFitted->Text;
    option.font = FFitted->Font;
    option.fontMetrics = QFontMetrics(option.font);
}

TKey::TKey(TKeyType keyType) : KeyType(keyType) {}

TKey::~TKey()
{
    // A button that outlives its key must not reach back to it.
    if (Control && Control->Key == this)
        Control->Key = nullptr;
}

void TKey::SetKeyType(TKeyType keyType)
{
    KeyType = keyType;
}

void TKey::SetTop(std::int32_t top)
{
    Top = top;
    PlaceControl();
}

void TKey::SetLeft(std::int32_t left)
{
    Left = left;
    PlaceControl();
}

void TKey::SetWidth(int width)
{
    CheckSize("width", width);
    Width = std::uint8_t(width);
    PlaceControl();
}

void TKey::SetHeight(int height)
{
    CheckSize("height", height);
    Height = std::uint8_t(height);
    PlaceControl();
}

QString TKey::GetKeyCaption(TKeyLevel level) const
{
    return FCaptions[LevelIndex(level)];
}

QString TKey::GetKeyValue(TKeyLevel level) const
{
    return FValues[LevelIndex(level)];
}

void TKey::SetKeyCaption(TKeyLevel level, const QString &caption)
{
    FCaptions[LevelIndex(level)] = caption;
}

void TKey::SetKeyValue(TKeyLevel level, const QString &value)
{
    FValues[LevelIndex(level)] = value;
}

void TKey::AssignControl(TKeyControl *control)
{
    if (Control && Control != control && Control->Key == this)
        Control->Key = nullptr;
    Control = control;
    if (Control) {
        Control->Key = this;
        UpdateControl();
    }
}

void TKey::UpdateControl()
{
    if (!Control)
        return;
    const QString caption = FCaptions[klNormal];
    // The button repaints only for what changed.
    Control->SetFont(DisplayFont(Font, caption));
    Control->SetFontColor(ColorToQColor(Font.GetColor()));
    Control->SetFaceColor(Color == clNone ? std::nullopt
                                          : std::optional<QColor>(ColorToQColor(Color)));
    Control->SetCaption(DisplayCaption(Font, caption));
    PlaceControl();
}

void TKey::PlaceControl()
{
    if (Control)
        Control->SetBounds(ControlPixels(Left, Width * PixelsPerUnit),
                           ControlPixels(Top, Height * PixelsPerUnit), Width * PixelsPerUnit,
                           Height * PixelsPerUnit);
}

void TKey::AssignFields(const TKey &source)
{
    KeyType = source.KeyType;
    Top = source.Top;
    Left = source.Left;
    Width = source.Width;
    Height = source.Height;
    Font.Assign(source.Font);
    FCaptions = source.FCaptions;
    FValues = source.FValues;
    LegendPlaces = source.LegendPlaces;
    Color = source.Color;
    Repeat = source.Repeat;
    FAlternates =
        source.FAlternates
            ? std::make_unique<std::array<QStringList, KeyLevelCount>>(*source.FAlternates)
            : nullptr;
}

bool TKey::SameFields(const TKey &other) const
{
    return KeyType == other.KeyType && Top == other.Top && Left == other.Left &&
           Width == other.Width && Height == other.Height && Font == other.Font &&
           FCaptions == other.FCaptions && FValues == other.FValues &&
           LegendPlaces == other.LegendPlaces && Color == other.Color && Repeat == other.Repeat &&
           (FAlternates && other.FAlternates ? *FAlternates == *other.FAlternates
                                             : FAlternates == other.FAlternates);
}

QStringList TKey::GetAlternates(TKeyLevel level) const
{
    const int index = LevelIndex(level);
    return FAlternates ? (*FAlternates)[index] : QStringList();
}

void TKey::SetAlternates(TKeyLevel level, const QStringList &alternates)
{
    const int index = LevelIndex(level);
    if (alternates.size() > MaxAlternates)
        throw ERangeError(QStringLiteral("%1 alternates are more than the %2 a key can offer")
                              .arg(alternates.size())
                              .arg(MaxAlternates));
    if (!FAlternates) {
        if (alternates.isEmpty())
            return;
        FAlternates = std::make_unique<std::array<QStringList, KeyLevelCount>>();
    }
    (*FAlternates)[index] = alternates;
    if (std::all_of(FAlternates->begin(), FAlternates->end(),
                    [](const QStringList &list) { return list.isEmpty(); }))
        FAlternates.reset();
}

TKeyCollection::TKeyCollection(QObject *owner) : QObject(owner) {}

TKeyCollection::~TKeyCollection()
{
    qDeleteAll(FKeys);
}

TKey *TKeyCollection::GetItem(int index) const
{
    if (index < 0 || index >= FKeys.size())
        throw ERangeError(
            QStringLiteral("key index %1 is out of range 0..%2").arg(index).arg(FKeys.size() - 1));
    return FKeys.at(index);
}

void TKeyCollection::AddKey(TKey *key)
{
    if (!key || key->FCollection == this)
        return;
    key->FCollection = this;
    FKeys.append(key);
    emit Changed();
}

void TKeyCollection::InsertKey(int index, TKey *key)
{
    if (!key || key->FCollection == this)
        return;
    if (index < 0 || index > FKeys.size())
        throw ERangeError(
            QStringLiteral("key index %1 is out of range 0..%2").arg(index).arg(FKeys.size()));
    key->FCollection = this;
    FKeys.insert(index, key);
    emit Changed();
}

std::unique_ptr<TKey> TKeyCollection::TakeKey(TKey *key)
{
    if (!key || key->FCollection != this || !FKeys.removeOne(key))
        return nullptr;
    key->FCollection = nullptr;
    emit Changed();
    return std::unique_ptr<TKey>(key);
}

TKeyList TKeyCollection::TakeAllKeys()
{
    TKeyList keys;
    keys.reserve(size_t(FKeys.size()));
    for (TKey *key : std::exchange(FKeys, {})) {
        key->FCollection = nullptr;
        keys.emplace_back(key);
    }
    emit Changed();
    return keys;
}

void TKeyCollection::DeleteAndFreeKey(TKey *key)
{
    if (!key || key->FCollection != this || !FKeys.removeOne(key))
        return;
    delete key;
    emit Changed();
}

void TKeyCollection::DeleteAllKeys()
{
    const QList<TKey *> keys = std::exchange(FKeys, {});
    qDeleteAll(keys);
    emit Changed();
}

void TKeyCollection::Assign(const TKeyCollection &source)
{
    if (&source == this)
        return;
    TKeyList copies;
    copies.reserve(size_t(source.FKeys.size()));
    for (const TKey *key : source.FKeys) {
        copies.push_back(std::make_unique<TKey>(key->KeyType));
        copies.back()->AssignFields(*key);
    }
    ReplaceKeys(std::move(copies));
}

void TKeyCollection::ReplaceKeys(TKeyList keys)
{
    QList<TKey *> owned;
    owned.reserve(qsizetype(keys.size()));
    for (std::unique_ptr<TKey> &key : keys)
        owned.append(key.release());
    const QList<TKey *> old = std::exchange(FKeys, std::move(owned));
    for (TKey *key : std::as_const(FKeys))
        key->FCollection = this;
    qDeleteAll(old);
    emit Changed();
}
