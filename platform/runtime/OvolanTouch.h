#pragma once

// What the run-time keyboard does for touch typists beyond typing: a preview bubble over the
// pressed key, a strip of alternates on a long press, a double-tapped Shift that locks, themes,
// and the Shift and Alt Gr captions in a key's corners. Not installed.

#include "KeyModel.h"
#include "Ovolan_p.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

class QPainter;
class QTimer;

// The colours of a theme, for keys at rest and held down.
struct TThemeColors
{
    QColor Background;
    QColor Face;
    QColor Frame;
    QColor Text;
    QColor DownFace;
    QColor DownFrame;
    QColor DownText;
};
OVOLANRT6_EXPORT TThemeColors ThemeColors(TOvolan::TTheme theme, const QPalette &palette);
// A key's look in those colours, its own colours winning over them.
TKeyLook KeyLook(const TThemeColors &colors, const TKey *key, bool down);

// WCAG's relative luminance and contrast ratio (1 to 21) of two opaque colours.
OVOLANRT6_EXPORT double RelativeLuminance(const QColor &color);
OVOLANRT6_EXPORT double ContrastRatio(const QColor &a, const QColor &b);

// What a popup over the keyboard shows: a row of texts in cells, one of them chosen.
struct TPopupContent
{
    QStringList Texts;
    int Chosen = -1;
    QSize Cell;
    QFont Font;
    TKeyLook Look;
    TKeyLook ChosenLook;
};
// Grows the content's cells to fit its texts; gives the popup's size.
QSize FitPopup(TPopupContent &content);
// Where a popup of `size` goes: its bottom edge just above `anchor`, pushed inside `room` (both
// in global pixels), below the key where the top has no room for it.
QRect PlacePopup(QSize size, const QRect &anchor, const QRect &room);
// The popup's picture at `size` (in device independent pixels), drawn once for each content and
// then copied from QPixmapCache: at a large keyboard's size the preview's glyphs are too big for
// the glyph cache and would be outlined on every press.
QPixmap PopupPicture(const TPopupContent &content, QSize size, qreal dpr);
// A key that types a character: not Shift, Alt Gr, Caps Lock, Space or a key that sends a
// command.
bool TypesText(const TOvolanPrivate *keyboard, const TKey *key);
// The preview bubble of `key`, whose rectangle is `anchor` pixels, in its look at rest.
TPopupContent KeyPreviewContent(const TOvolanPrivate *keyboard, const TKey *key, QSize anchor);

// A small window over the keyboard that never takes the focus or the mouse: the preview bubble
// (one text) or the alternates strip (a row of texts, one of them chosen).
class OVOLANRT6_TEST_EXPORT TTouchPopup : public QWidget
{
    Q_OBJECT
public:
    explicit TTouchPopup(QWidget *keyboard, const QString &name);

    QStringList Texts() const { return FContent.Texts; }
    int Chosen() const { return FContent.Chosen; }
    // Places the texts in cells of `cell` pixels, the row's bottom edge just above `anchor` (in
    // global pixels) and kept inside the screen the keyboard is on.
    void Show(const QStringList &texts, const QFont &font, const TKeyLook &look,
              const TKeyLook &chosenLook, QSize cell, const QRect &anchor);
    void Show(TPopupContent content, const QRect &anchor);
    // The cell under a global point, or -1.
    int CellAt(const QPoint &global) const;
    void Choose(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TPopupContent FContent;
};

class TTouchState
{
public:
    explicit TTouchState(TOvolanPrivate *keyboard);

    bool KeyPreview = true;
    int LongPressMs = 450;
    TOvolan::TTheme Theme = TOvolan::thPalette;
    bool ShowLevelHints = false;

    // What a release does once the touch aids had a say.
    struct TRelease
    {
        bool Taken = false;   // the aids decide; the plain release does nothing
        bool TypeKey = false; // the pressed key acts as it would
        QString Text;         // an alternate to type
    };

    // Hooks of the press: a key went down under `pointer` (repeats: it repeats while held).
    void KeyDown(int pointer, TKey *key, bool repeats);
    // True when the move belongs to an open alternates strip.
    bool PointerMoved(int pointer, const QPointF &pos);
    // The held key of `pointer` is under it again, or no longer.
    void KeyOver(int pointer, bool over);
    TRelease PointerUp(int pointer, const QPointF &pos);
    void Cancel();
    // A tap on Shift: latches, locks when it follows a latching tap at once, unlocks when locked.
    void TapShift();
    bool ShiftLocked() const;
    void Unlock() { FShiftLocked = false; }

    QColor Background() const;
    TKeyLook Look(const TKey *key, bool down) const;
    // After the caption: the lock mark of a locked Shift and the level hints.
    void PaintExtras(QPainter &painter, const TKey *key, const QRectF &face,
                     const TDrawnCaption &drawn, const TKeyLook &look) const;

    TTouchPopup *Preview() const { return FPreview; }
    TTouchPopup *Strip() const { return FStrip; }

private:
    void OpenStrip();
    QTimer *LongPressTimer();
    QTimer *DoubleTapTimer();
    static void StopTimer(QTimer *timer);
    QRect GlobalKeyRect(const TKey *key) const;
    TThemeColors Colors() const;

    TOvolanPrivate *const d;
    QPointer<TTouchPopup> FPreview;
    QPointer<TTouchPopup> FStrip;
    QTimer *FLongPress = nullptr;
    QTimer *FDoubleTap = nullptr;
    // The press a long press waits on, or that an open strip belongs to.
    int FPointer = 0;
    TKey *FKey = nullptr;
    bool FShiftLocked = false;
};
