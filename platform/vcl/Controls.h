#pragma once

#include "vcl60_export.h"

#include "Graphics.h"

#include <QEvent>
#include <QFrame>
#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QPainter;
class QRegion;
class TCellGrid;
class TPanel;
class TPopupMenu;

enum TMouseButton
{
    mbLeft,
    mbRight,
    mbMiddle
};

enum TShiftFlag : unsigned
{
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
};
using TShiftState = unsigned;

VCL60_EXPORT TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
VCL60_EXPORT TMouseButton MouseButtonOf(Qt::MouseButton button);

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TMouseEvent =
    std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;

// Reports the exception being handled through the application's exception reporting.
VCL60_EXPORT void HandleEventException();

// Runs an event handler the way the platform's message loop does: an exception that leaves it is
// reported and goes no further, so it never unwinds through Qt's event dispatch.
template <class Handler, class... Args> void SafeInvoke(const Handler &handler, Args &&...args)
{
    if (!handler)
        return;
    try {
        handler(std::forward<Args>(args)...);
    } catch (...) {
        HandleEventException();
    }
}

// Where a control docks in its parent. Widgets carry it as their "Align" property ("alTop",
// "alClient", ...), and AlignControls places them when the parent is resized.
enum TAlign
{
    alNone,
    alTop,
    alBottom,
    alLeft,
    alRight,
    alClient
};
VCL60_EXPORT TAlign AlignOf(const QWidget *control);
VCL60_EXPORT void AlignControls(QWidget *parent);

// Gives `widget` `color` for `role`, unless its palette already has it: a palette of a widget's
// own is copied into every control on it, and the style caches the look of a control by its
// palette, so each control would then draw its look afresh.
VCL60_EXPORT void SetPaletteColor(QWidget *widget, QPalette::ColorRole role, const QColor &color);

// Whether `component` lies on a designer's form, where it shows itself but does not work: the
// designer answers the mouse for it. The host sets it; a component that works otherwise hears
// of a change as an event of type DesigningChangeEvent().
VCL60_EXPORT bool IsDesigning(const QObject *component);
VCL60_EXPORT void SetDesigning(QObject *component, bool designing);
VCL60_EXPORT QEvent::Type DesigningChangeEvent();

// The mouse cursor, and a point of the screen in a control's client coordinates.
namespace Mouse {
VCL60_EXPORT QPoint CursorPos();
}
VCL60_EXPORT QPoint ScreenToClient(const QWidget *control, const QPoint &screenPoint);

// A windowless control: it has a place on its parent panel and is drawn by it, like the
// component library's graphic controls. Its owner (QObject parent) frees it; its parent panel
// paints it in the order controls were placed (later on top) and, if it takes the mouse, gives it
// the mouse events that land on it.
class VCL60_EXPORT TGraphicControl : public QObject
{
    Q_OBJECT
public:
    explicit TGraphicControl(QObject *owner);
    ~TGraphicControl() override;

    TPanel *GetParent() const { return FParent; }
    void SetParent(TPanel *parent);

    int GetLeft() const { return FBounds.x(); }
    int GetTop() const { return FBounds.y(); }
    int GetWidth() const { return FBounds.width(); }
    int GetHeight() const { return FBounds.height(); }
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    QRect GetBoundsRect() const { return FBounds; }

    bool GetVisible() const { return FVisible; }
    void SetVisible(bool visible);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool enabled);

    virtual void Paint(QPainter &painter) = 0;
    // Paints the control when the repaint covers only part of it, as it does the neighbours of
    // a control that moved over them; by default as a whole.
    virtual void PaintPart(QPainter &painter) { Paint(painter); }

    // What assistive tools call it; the panel shows each control that takes the mouse to them
    // as a button that can be pressed.
    virtual QString AccessibleName() const
    {
        return FAccessibleName.isEmpty() ? objectName() : FAccessibleName;
    }
    // A name for assistive tools where the control's caption does not say what it does, as for
    // a button showing only a glyph; it comes before any caption.
    void SetAccessibleName(const QString &name) { FAccessibleName = name; }
    QString GetAccessibleName() const { return FAccessibleName; }
    // Whether the panel hit-tests this control; one that does not lets the mouse through to what
    // lies beneath it. Fixed for the life of the control.
    virtual bool TakesMouse() const { return false; }

protected:
    void Invalidate();

    // The panel's mouse events, with the point relative to the control. From a press to the
    // release of the last button the control holds the mouse and gets every move, also outside
    // its place; Click follows a left release over its place, ContextPopup a right one.
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseMove(TShiftState Shift, int X, int Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void ReleasedClick();
    virtual void ContextPopup(const QPoint &screenPoint);

private:
    friend class TPanel;
    friend class TPanelAccessible;
    friend class TGraphicControlAccessible;
    TPanel *FParent = nullptr;
    // The control's place in its parent's list of controls.
    qsizetype FSlot = -1;
    QRect FBounds{0, 0, 0, 0};
    bool FVisible = true;
    bool FEnabled = true;
    bool FTakesMouse = false; // TakesMouse(), kept while on a panel
    QString FAccessibleName;
};

enum TPanelBevel
{
    bvNone,
    bvLowered,
    bvRaised
};

// A panel: a surface with bevels and a colour that docks by its Align property. It paints the
// graphic controls placed on it, in the order they were placed, beneath its child widgets, and
// stands in for their window: it hit-tests them (topmost first), holds the mouse for the one
// pressed until the last button comes up, tracks which one the pointer is over, and delivers
// their events in the platform's order: down, moves, up, then the click or the pop-up.
class VCL60_EXPORT TPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Align READ GetAlignName WRITE SetAlignName)
    Q_PROPERTY(QString BevelInner READ GetBevelInnerName WRITE SetBevelInnerName)
    Q_PROPERTY(QString BevelOuter READ GetBevelOuterName WRITE SetBevelOuterName)
    Q_PROPERTY(QString Color READ GetColorName WRITE SetColorName)
public:
    explicit TPanel(QWidget *parent = nullptr);
    ~TPanel() override;

    QString GetAlignName() const { return FAlign; }
    void SetAlignName(const QString &align);
    QString GetBevelInnerName() const;
    QString GetBevelOuterName() const;
    void SetBevelInnerName(const QString &bevel);
    void SetBevelOuterName(const QString &bevel);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    QString GetColorName() const { return ColorToString(FColor); }
    void SetColorName(const QString &color) { SetColor(StringToColor(color)); }

    // Child widgets and graphic controls in the order they were placed on the panel.
    int GetControlCount() const { return int(FControls.size() - FHoles); }
    QObject *GetControl(int index) const;

    // The topmost visible, enabled graphic control that takes the mouse at `point`, or nullptr.
    TGraphicControl *ControlAtPos(const QPoint &point) const;
    // The graphic controls that take the mouse, in the order they were placed.
    QList<TGraphicControl *> MouseControls() const;
    // The control holding the mouse between a press and the release.
    TGraphicControl *GetMouseCapture() const { return FCapture; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    friend class TGraphicControl;
    friend class TPanelAccessible;
    void InsertGraphicControl(TGraphicControl *control);
    void RemoveGraphicControl(TGraphicControl *control);
    void MoveGraphicControl(TGraphicControl *control);
    void InvalidateRect(const QRect &rect);
    void InvalidateRegion(const QRegion &region);
    void Compact() const;
    void DropSlot(std::size_t slot);
    void SetHover(TGraphicControl *control);
    int BevelWidth() const;

    QString FAlign = QStringLiteral("alNone");
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    TColor FColor = clBtnFace;
    // Placed controls, with holes where controls left, closed up once they are many; a graphic
    // control knows its slot, so placing and removing one costs the same at any count.
    struct TPlaced
    {
        QObject *Object;
        TGraphicControl *Graphic; // nullptr for a widget
        bool TakesMouse() const { return Graphic && Graphic->FTakesMouse; }
    };
    mutable std::vector<TPlaced> FControls;
    mutable qsizetype FHoles = 0;
    // Where the graphic controls lie, by slot: repainting a small rectangle or finding the
    // control under the pointer looks at the few controls near it instead of at every one.
    std::unique_ptr<TCellGrid> FGrid;
    // The controls one paint draws, kept to spare an allocation per paint.
    std::vector<TGraphicControl *> FPainting;
    QList<QWidget *> FWidgets;
    qsizetype FMouseControls = 0;
    TGraphicControl *FCapture = nullptr;
    TGraphicControl *FHover = nullptr;
    // Rectangles asked to repaint since the last paint; past a few, one repaint of the whole
    // panel is cheaper than the region Qt would build from them.
    int FPendingRects = 0;
    // Counts placements and removals of graphic controls, for those who keep lists of them.
    quint64 FGeneration = 0;
};
