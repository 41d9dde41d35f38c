#pragma once

// TOvolan's state and the steps a press goes through, shared by the run-time files of the
// library that add to the keyboard. Not installed: programs see only KeyModel.h.

#include "CellGrid.h"
#include "KeyModel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;
class TOvolanAids;
class QTimer;
class TTouchState;
struct TThemeColors;

// A caption as it is drawn, centred on its key: the font, at the keys' scale but never
// stretched, and the text, elided where it cannot fit even at the smallest readable size.
struct TDrawnCaption
{
    QFont Font;
    QString Text;
};

struct TKeyLook
{
    QColor Face;
    QColor Frame;
    QColor Text;
};

// Where a keyboard's keystrokes go in place of key events to the focus widget: `text` is what a
// key that types text types (qtKey may then be Qt::Key_unknown); other keys give their qtKey.
using TOvolanTypist = std::function<void(int qtKey, Qt::KeyboardModifiers modifiers,
                                         const QString &text, bool autoRepeat, bool typesText)>;
// For the input method, which shows a keyboard of its own that types into any focus object.
OVOLANRT6_EXPORT void SetOvolanTypist(TOvolan *keyboard, TOvolanTypist typist);
// Sends a key press and its release to `target`, as the platform's keyboard would; the press may
// close and free the target, and then no release follows.
OVOLANRT6_EXPORT void SendKeyPressAndRelease(QObject *target, int qtKey,
                                             Qt::KeyboardModifiers modifiers, const QString &text,
                                             bool autoRepeat);

// What shows the keys: the TOvolan widget, or a window of its own where no widget can exist.
class TKeyboardHost
{
public:
    virtual ~TKeyboardHost() = default;
    // The area the keys are fitted into, in the host's pixels.
    virtual QRect Area() const = 0;
    virtual void Repaint(const QRect &area) = 0;
    virtual void RepaintAll() = 0;
    // What captions are measured on.
    virtual QPaintDevice *MetricsDevice() = 0;
    // A key was pressed and has acted.
    virtual void Acted(TKey *key) = 0;
};

// The keyboard itself: its keys and state, where they lie, how they are drawn and what a press
// types, for any host.
class OVOLANRT6_TEST_EXPORT TOvolanPrivate
{
public:
    explicit TOvolanPrivate(TOvolan *keyboard);
    // A keyboard that `owner` holds and `host` shows.
    TOvolanPrivate(QObject *owner, std::unique_ptr<TKeyboardHost> host);
    ~TOvolanPrivate();
    TOvolanPrivate(const TOvolanPrivate &) = delete;
    TOvolanPrivate &operator=(const TOvolanPrivate &) = delete;

    // What TOvolan offers of the same names.
    QRectF KeysExtent() const;
    QSizeF NaturalSize() const;
    QRectF KeyRect(const TKey *key) const;
    TKey *KeyAt(const QPointF &pos) const;
    bool IsKeyDown(const TKey *key) const;
    TKeyLevel KeyLevel(const TKey *key) const;
    QString ShownCaption(const TKey *key) const;
    // Draws the keys that `dirty` touches and the ground between them.
    void Paint(QPainter &painter, const QRegion &dirty);

    static TOvolanPrivate *Get(TOvolan *keyboard) { return keyboard->d.get(); }
    static const TOvolanPrivate *Get(const TOvolan *keyboard) { return keyboard->d.get(); }

    // Hook points: each is the one place its step happens, so that an addition to the keyboard
    // joins a press, a paint or a keystroke by a call here.
    // A pointer (the mouse, or a touch point by its id) went down, moved or went up at `pos`.
    void PointerDown(int pointer, const QPointF &pos);
    void PointerMoved(int pointer, const QPointF &pos);
    void PointerUp(int pointer, const QPointF &pos);
    // Lets go of every held key; `keysGone` when the collection changed and they may be freed.
    void ReleaseAllKeys(bool keysGone = false);
    // Draws one key where `transform` (layout to widget pixels) puts it, in its look.
    void PaintKey(QPainter &painter, const TKey *key, const QTransform &transform);
    // The colours `key` is drawn in, pressed or not.
    TKeyLook LookOf(const TKey *key, bool down) const;
    // The colours of a keyboard with no TOvolan around it.
    static TThemeColors WindowColors();
    // What pressing `key` does: latches a level, or types to the focus widget.
    void ActOnKey(TKey *key, bool autoRepeat);
    // Types `text` as `key` gives it, as a long press's alternate.
    void TypeText(TKey *key, const QString &text);

    // Repaints the area `key` draws on, and no more.
    void UpdateKey(const TKey *key);
    static QRect KeyDirtyRect(const TKey *key, const QTransform &transform);
    // Runs `change` (of the level, Caps Lock or a latch) and repaints the keys it changed.
    void ChangeLooks(const std::function<void()> &change);
    // Draws a key's face and frame, made once for each size, place within a pixel and look.
    static void DrawFace(QPainter &painter, const QRectF &face, qreal scale, const TKeyLook &look);
    // The caption as DrawnCaptionAt lays it out, kept until the caption, font or size change.
    const TDrawnCaption &CaptionOf(const TKey *key, const QRectF &face, qreal scale) const;

    TDrawnCaption DrawnCaption(const TKey *key) const;
    TDrawnCaption DrawnCaptionAt(const TKey *key, const QRectF &face, qreal scale) const;
    bool CapsLockUnderAltGr(const TKey *key) const;
    // The face of a key inside its frame, in layout pixels.
    static QRectF KeyFace(const TKey *key);
    QTransform KeyTransform() const;
    // What follows a change of the collection: held keys let go, places and captions again.
    void KeysChanged();
    void RepeatHeldKey();
    QTimer *MadeRepeatTimer();
    void StopRepeating();
    // Where the keys lie as last changed or drawn: their extent, and a grid of cells listing the
    // keys by index, so that finding the key under a point looks at a few keys, not all. Made
    // again when the collection changes, or when a paint finds keys moved or resized in place.
    void ValidateKeyGrid() const;
    quint64 KeyPlacesFingerprint() const;

    // The widget, or nullptr in a window of its own.
    TOvolan *q = nullptr;
    QObject *Owner;
    std::unique_ptr<TKeyboardHost> Host;

    // A key held by the mouse or by one touch point; Over is false once the pointer left it.
    struct THeldKey
    {
        TKey *Key = nullptr;
        bool Over = true;
    };

    TKeyCollection *Keys;
    TOvolanTypist Typist;
    bool Designing = false;
    TKeyLevel Level = klNormal;
    bool CapsLock = false;
    QHash<int, THeldKey> Held;
    QTimer *RepeatTimer = nullptr;
    int RepeatPointer = 0;
    Qt::KeyboardModifiers RepeatModifiers;
    int RepeatDelay = 500;
    int RepeatInterval = 50;
    // Counts changes of the collection, so that code that sent an event can tell whether the
    // receiver freed the keys it holds.
    quint64 KeysGeneration = 0;
    mutable bool GridValid = false;
    mutable quint64 GridFingerprint = 0;
    mutable QRectF GridExtent;
    // In layout units, in cells of 128: a key (at most 80 a side) meets one to four.
    mutable TCellGrid KeyGrid{7};
    struct TCaptionEntry
    {
        bool Valid = false;
        QString Caption;
        TFont Font;
        QSizeF Face;
        qreal Scale = 0;
        TDrawnCaption Drawn;
    };
    mutable QHash<const TKey *, TCaptionEntry> Captions;
    // Screen reader access, switch scanning and dwell (OvolanAids.h).
    std::unique_ptr<TOvolanAids> Aids;
    // Preview, long press, Shift lock, themes and level hints (OvolanTouch.h).
    std::unique_ptr<TTouchState> Touch;
};
