#pragma once

#include "ovolanrt6_export.h"

// The key model of the TOvolan component, as the design-time package uses it. The runtime
// library (OvolanRT6) implements it.

#include "Buttons.h"
#include "Graphics.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

enum TKeyType : std::uint8_t
{
    ktNormal,
    ktShift,
    ktCapsLock,
    ktEscape,
    ktAltGr,
    ktEnter,
    ktTabulator,
    ktBackspace,
    ktInsert,
    ktDelete,
    ktHome,
    ktEnd,
    ktPageUp,
    ktPageDown,
    ktLeft,
    ktRight,
    ktUp,
    ktDown,
    ktFunction,
};
constexpr int KeyTypeCount = 19;

// The keys that show a symbol of the "Wingdings" font rather than a caption of their own: the
// font's character code each gets, and the arrow that code stands for where the face is missing.
constexpr char SymbolFontName[] = "Wingdings";
struct OVOLANRT6_EXPORT TSymbolKey
{
    TKeyType KeyType;
    char16_t Code;
    char32_t Arrow;
};
inline constexpr TSymbolKey SymbolKeys[] = {
    {ktEnter, 0xC3, 0x2BB0}, {ktPageUp, 0xF1, 0x21E7}, {ktPageDown, 0xF2, 0x21E9},
    {ktLeft, 0xDF, 0x1F868}, {ktRight, 0xE0, 0x1F86A}, {ktUp, 0xE1, 0x1F869},
    {ktDown, 0xE2, 0x1F86B},
};
// The symbol of `keyType`, or nullptr for the types that keep the caption they have.
constexpr const TSymbolKey *SymbolKeyOfType(TKeyType keyType)
{
    for (const TSymbolKey &symbol : SymbolKeys)
        if (symbol.KeyType == keyType)
            return &symbol;
    return nullptr;
}
// The symbol whose character code is `code`, or nullptr.
constexpr const TSymbolKey *SymbolKeyOfCode(char16_t code)
{
    for (const TSymbolKey &symbol : SymbolKeys)
        if (symbol.Code == code)
            return &symbol;
    return nullptr;
}

enum TKeyLevel
{
    klNormal,
    klShift,
    klAltGr
};
constexpr int KeyLevelCount = 3;

// Pixels per layout unit, for positions and sizes alike: a whole key (8 units) is 32 pixels.
constexpr int PixelsPerUnit = 4;
constexpr int MaxKeySize = 80;

// Whether holding a key repeats it: as its type does (Backspace, Delete and the four arrows
// repeat), always, or never.
enum TKeyRepeat : std::uint8_t
{
    krByType,
    krRepeat,
    krNoRepeat
};
// The most texts a long press offers at one level.
constexpr int MaxAlternates = 16;

class TKeyCollection;
class TKeyControl;

// One key: its type, place and size in layout units, font, and a caption and value per level.
// Its Control is the button showing it, or nullptr.
class OVOLANRT6_EXPORT TKey
{
public:
    explicit TKey(TKeyType keyType = ktNormal);
    ~TKey();
    TKey(const TKey &) = delete;
    TKey &operator=(const TKey &) = delete;

    TKeyType KeyType;
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::uint8_t Width = 8;
    std::uint8_t Height = 8;
    TFont Font;
    // Where keyboard-layout-editor raw data showed each level's caption (0 to 11: its legend
    // places, top left to front right), or -1; kept so that a key goes back out as it came in.
    std::array<std::int8_t, KeyLevelCount> LegendPlaces{{-1, -1, -1}};
    // The key's face colour, or clNone to leave it to the keyboard's look; its text is drawn in
    // the font's colour.
    TColor Color = clNone;
    TKeyRepeat Repeat = krByType;
    TKeyControl *Control = nullptr;

    void SetKeyType(TKeyType keyType);
    // Any 32-bit place is kept as given. The control shows it at four pixels a unit wherever
    // its far edge fits Qt's int coordinates, and at their end, far off any surface, beyond.
    void SetTop(std::int32_t top);
    void SetLeft(std::int32_t left);
    // Sizes are written 0 to 80; anything else raises ERangeError and changes nothing.
    void SetWidth(int width);
    void SetHeight(int height);

    QString GetKeyCaption(TKeyLevel level) const;
    QString GetKeyValue(TKeyLevel level) const;
    void SetKeyCaption(TKeyLevel level, const QString &caption);
    void SetKeyValue(TKeyLevel level, const QString &value);
    // The texts a long press offers at `level`, each shown and typed as it stands. More than
    // MaxAlternates raise ERangeError and change nothing.
    QStringList GetAlternates(TKeyLevel level) const;
    void SetAlternates(TKeyLevel level, const QStringList &alternates);
    bool HasAlternates() const { return FAlternates != nullptr; }

    // Binds `control` to this key both ways and shows the key on it at its place.
    void AssignControl(TKeyControl *control);
    // Re-applies the key's caption, font and size to its control.
    void UpdateControl();

    // Copies every field but the control.
    void AssignFields(const TKey &source);
    bool SameFields(const TKey &other) const;

private:
    friend class TKeyCollection;
    void PlaceControl();

    std::array<QString, KeyLevelCount> FCaptions;
    std::array<QString, KeyLevelCount> FValues;
    // Few keys have alternates: the others hold no lists at all.
    std::unique_ptr<std::array<QStringList, KeyLevelCount>> FAlternates;
    // The collection that holds the key, so that adding tells membership at once.
    const TKeyCollection *FCollection = nullptr;
};

// Keys owned one by one, as readers make them before a collection takes them.
using TKeyList = std::vector<std::unique_ptr<TKey>>;

// An ordered list of keys that owns them.
class OVOLANRT6_EXPORT TKeyCollection : public QObject
{
    Q_OBJECT
public:
    explicit TKeyCollection(QObject *owner = nullptr);
    ~TKeyCollection() override;

    int GetCount() const { return int(FKeys.size()); }
    TKey *GetItem(int index) const;
    int IndexOf(const TKey *key) const { return int(FKeys.indexOf(const_cast<TKey *>(key))); }

    void AddKey(TKey *key);
    // Puts `key` at `index` (0 to GetCount()), taking ownership of it.
    void InsertKey(int index, TKey *key);
    void DeleteAndFreeKey(TKey *key);
    void DeleteAllKeys();
    // Take keys out without freeing them: the caller owns them from then on. TakeKey returns
    // null for a key the collection does not hold.
    std::unique_ptr<TKey> TakeKey(TKey *key);
    TKeyList TakeAllKeys();

    // Replaces the keys with copies of `source`'s; assigning a collection to itself keeps them.
    void Assign(const TKeyCollection &source);
    // Replaces the keys with `keys`, taking them over, and frees the old ones.
    void ReplaceKeys(TKeyList keys);

    // Layout files. Saving is atomic; loading checks the whole file before it replaces anything,
    // so a file that fails leaves the collection as it was. Errors raise EFileError.
    void SaveToFile(const QString &fileName) const;
    void LoadFromFile(const QString &fileName);

signals:
    void Changed();

private:
    QList<TKey *> FKeys;
};

// The smallest size in pixels a caption shrinks to where it is too wide for its key; below that,
// it is elided.
constexpr int LeastFittedCaptionPixels = 6;
struct TFittedCaption
{
    QFont Font;
    QString Text;
};
// `text` in `font` at `pixels` (at most `room`'s height), as keys show a caption: where a line
// is wider than `room`, in smaller sizes down to LeastFittedCaptionPixels, and elided where
// even that is too wide. Faces of fixed bitmap sizes give way to a scalable one when resized.
OVOLANRT6_EXPORT TFittedCaption FitCaption(const QFont &font, const QString &text, int pixels,
                                           const QSizeF &room, QPaintDevice *device = nullptr);

// The button that shows a key. Its caption is fitted to it as the run-time keyboard fits one,
// leaving the key's font as it is.
class OVOLANRT6_EXPORT TKeyControl : public TSpeedButton
{
    Q_OBJECT
public:
    using TSpeedButton::TSpeedButton;

    TKey *Key = nullptr;

    // The key's spoken name (KeyNames.h), not the symbol-face codes its caption may hold.
    QString AccessibleName() const override;

protected:
    void FitCaption(QStyleOptionToolButton &option) const override;

private:
    // What the last fit was made from, and its result where it changed anything: buttons repaint
    // far more often than they change, and most captions fit as they are.
    mutable QString FFitCaption;
    mutable QFont FFitFont;
    mutable QSize FFitSize{-1, -1};
    mutable std::unique_ptr<TFittedCaption> FFitted;
};

// The text a caption shows on this machine. Captions in the "Wingdings" symbol font hold the
// font's character codes; where that face is missing, the arrows they stand for are shown.
OVOLANRT6_EXPORT QString DisplayCaption(const TFont &font, const QString &caption);
OVOLANRT6_EXPORT QFont DisplayFont(const TFont &font, const QString &caption);
// The decision behind DisplayCaption, given whether the font's real face draws the code.
OVOLANRT6_EXPORT QString SymbolArrowText(const TFont &font, const QString &caption,
                                         bool faceDrawsCode);

// Gives `key` the font, except that a key showing a symbol of the "Wingdings" face keeps that
// face and takes only the font's size, colour and style.
OVOLANRT6_EXPORT void AssignKeyFont(TKey &key, const TFont &font);

// The function key, 1 to 12, that a Function key sends: the number its Normal value names ("F5",
// "f5" or "5"), or else the one its Normal caption names; 0 when neither names one.
OVOLANRT6_EXPORT int FunctionKeyNumber(const TKey &key);

// The on-screen keyboard component. It always holds a collection, published as "Keys".
class OVOLANRT6_EXPORT TOvolan : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(TKeyCollection *Keys READ GetKeys WRITE SetKeys DESIGNABLE false)
    // The keys as layout bytes, for form designers that keep a widget's state in plain
    // properties (Qt Designer's .ui files). Our own designer stores "Keys" and skips this one.
    Q_PROPERTY(QByteArray KeysLayout READ GetKeysLayout WRITE SetKeysLayout)
    // Switch scanning and dwell, for people who cannot press keys as most do (OvolanAids.cpp).
    Q_PROPERTY(TScanMode ScanMode READ GetScanMode WRITE SetScanMode)
    Q_PROPERTY(int ScanIntervalMs READ GetScanIntervalMs WRITE SetScanIntervalMs)
    Q_PROPERTY(int ScanSwitchKey READ GetScanSwitchKey WRITE SetScanSwitchKey)
    Q_PROPERTY(int ScanStepKey READ GetScanStepKey WRITE SetScanStepKey)
    Q_PROPERTY(int DwellMs READ GetDwellMs WRITE SetDwellMs)
    // Touch aids: a bubble over the pressed key, and the alternates a held key offers after
    // LongPressMs (0: never).
    Q_PROPERTY(bool KeyPreview READ GetKeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(int LongPressMs READ GetLongPressMs WRITE SetLongPressMs)
    Q_PROPERTY(TTheme Theme READ GetTheme WRITE SetTheme)
    // Draws a key's Shift and Alt Gr captions small in its corners where they differ.
    Q_PROPERTY(bool ShowLevelHints READ GetShowLevelHints WRITE SetShowLevelHints)
public:
    // Off; Auto: one switch, the highlight moves by itself every ScanIntervalMs, first through
    // the rows, then through the keys of the row chosen; Step: one switch (ScanStepKey) moves
    // the highlight, the other (ScanSwitchKey) chooses. A click on the keyboard chooses too.
    enum class TScanMode
    {
        Off,
        Auto,
        Step
    };
    Q_ENUM(TScanMode)
    // The colours keys are drawn in: the application's palette, or a look of the keyboard's own;
    // a key's own face and font colours win over any of them.
    enum TTheme
    {
        thPalette,
        thLight,
        thDark,
        thHighContrast
    };
    Q_ENUM(TTheme)

    explicit TOvolan(QWidget *parent = nullptr);
    ~TOvolan() override;

    TKeyCollection *GetKeys() const;
    void SetKeys(TKeyCollection *keys);

    // Compact layout bytes, one key a line.
    QByteArray GetKeysLayout() const;
    // Never throws: bytes that are no layout leave the keys as they were and give one warning.
    void SetKeysLayout(const QByteArray &bytes);

    // The pixels the keys cover, at four pixels per layout unit. Places are 32-bit units, so the
    // extent may be wider than a widget's int coordinates; a double holds it exactly.
    QRectF KeysExtent() const;
    // The extent with the free border: the size the keyboard asks for at one pixel a pixel.
    QSizeF NaturalSize() const;
    // NaturalSize, held to the largest widget Qt makes; keys farther apart are drawn smaller.
    QSize sizeHint() const override;

    // While designing, the keyboard only shows its keys; a designer sets this on the components
    // it places, so that their clicks select rather than type.
    bool IsDesigning() const;
    void SetDesigning(bool designing);

    // The level the keyboard shows its captions at and types at: Normal, or Shift or Alt Gr while
    // latched. Caps Lock is separate: it applies Shift to letters only, and under Alt Gr it turns
    // the letter that Alt Gr gives to upper case.
    TKeyLevel GetLevel() const;
    void SetLevel(TKeyLevel level);
    bool GetCapsLock() const;
    void SetCapsLock(bool on);

    // Outside the designer the keyboard types: the keys never take the focus, and what they
    // send goes to the application's focus widget. The keys are scaled by one factor so that
    // their extent fits the widget, and centred.
    qreal KeyScale() const;
    // A key's rectangle in the widget, as it is drawn and hit.
    QRectF KeyRect(const TKey *key) const;
    // The topmost key at `pos`, or nullptr.
    TKey *KeyAt(const QPointF &pos) const;
    // Whether `key` shows as pressed: held down, or a latched Shift or Alt Gr, or Caps Lock on.
    bool IsKeyDown(const TKey *key) const;
    // The level `key` types and shows its caption at now; Caps Lock turns Shift over on letters.
    TKeyLevel KeyLevel(const TKey *key) const;
    QString ShownCaption(const TKey *key) const;

    // Backspace and the arrows repeat while held: first after `delayMs`, then every `intervalMs`.
    void SetRepeatTiming(int delayMs, int intervalMs);
    bool IsRepeating() const;

    TScanMode GetScanMode() const;
    void SetScanMode(TScanMode mode);
    int GetScanIntervalMs() const; // 1000 unless set; at least 100
    void SetScanIntervalMs(int ms);
    // Keys of the physical keyboard (Qt::Key), taken from the application while scanning so
    // that they never reach the field: Space and Return unless set.
    int GetScanSwitchKey() const;
    void SetScanSwitchKey(int key);
    int GetScanStepKey() const;
    void SetScanStepKey(int key);
    // Resting the pointer this long on a key types it once; 0, the default, turns dwell off.
    int GetDwellMs() const;
    void SetDwellMs(int ms);
    bool GetKeyPreview() const;
    void SetKeyPreview(bool on);
    int GetLongPressMs() const;
    void SetLongPressMs(int ms);
    TTheme GetTheme() const;
    void SetTheme(TTheme theme);
    bool GetShowLevelHints() const;
    void SetShowLevelHints(bool on);
    // Shift tapped twice in a row stays on until it is tapped again.
    bool IsShiftLocked() const;

signals:
    // A key was pressed and has acted, once for each repeat.
    void KeyPressed(TKey *key);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    friend class TOvolanPrivate;
    std::unique_ptr<class TOvolanPrivate> const d;
};
