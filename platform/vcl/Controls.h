#pragma once

#include "Graphics.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRect>

#include <functional>
#include <utility>

class QPainter;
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

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

using TNotifyEvent = std::function<void(QObject *Sender)>;
using TMouseEvent =
    std::function<void(QObject *Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject *Sender, TShiftState Shift, int X, int Y)>;

// Reports the exception being handled through the application's exception reporting.
void HandleEventException();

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
TAlign AlignOf(const QWidget *control);
void AlignControls(QWidget *parent);

// The mouse cursor, and a point of the screen in a control's client coordinates.
namespace Mouse {
QPoint CursorPos();
}
QPoint ScreenToClient(const QWidget *control, const QPoint &screenPoint);

// A windowless control: it has a place on its parent panel and is drawn by it, like the
// component library's graphic controls. Its owner (QObject parent) frees it.
class TGraphicControl : public QObject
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
    QRect BoundsRect() const { return FBounds; }

    bool GetVisible() const { return FVisible; }
    void SetVisible(bool visible);

    virtual void Paint(QPainter &painter) = 0;

protected:
    void Invalidate();

private:
    friend class TPanel;
    TPanel *FParent = nullptr;
    QRect FBounds{0, 0, 0, 0};
    bool FVisible = true;
};

// Objects in the order they were added, each added, found and taken out in constant time (taken
// out ones leave a gap, closed when there are as many gaps as objects or when read by position):
// a panel holds one for each key button, and a keyboard may have many thousands.
class TControlList
{
public:
    void Append(QObject *object);
    void Remove(const QObject *object);
    bool Contains(const QObject *object) const { return FIndex.contains(object); }
    int Count() const { return int(FIndex.size()); }
    QObject *At(int index) const;
    // Calls `visit` on each object in order.
    template <class Visit> void ForEach(Visit visit) const
    {
        for (QObject *object : std::as_const(FItems))
            if (object)
                visit(object);
    }

private:
    void CloseGaps() const;

    mutable QList<QObject *> FItems; // nullptr where one was taken out
    mutable QHash<const QObject *, qsizetype> FIndex;
};

enum TPanelBevel
{
    bvNone,
    bvLowered,
    bvRaised
};

// A panel: a surface with bevels and a colour that docks by its Align property and paints the
// graphic controls placed on it, in the order they were placed, beneath its child widgets.
class TPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString Align READ AlignName WRITE SetAlignName)
    Q_PROPERTY(QString BevelInner READ BevelInnerName WRITE SetBevelInnerName)
    Q_PROPERTY(QString BevelOuter READ BevelOuterName WRITE SetBevelOuterName)
    Q_PROPERTY(QString Color READ ColorName WRITE SetColorName)
public:
    explicit TPanel(QWidget *parent = nullptr);
    ~TPanel() override;

    QString AlignName() const { return FAlign; }
    void SetAlignName(const QString &align);
    TPanelBevel GetBevelInner() const { return FBevelInner; }
    TPanelBevel GetBevelOuter() const { return FBevelOuter; }
    QString BevelInnerName() const;
    QString BevelOuterName() const;
    void SetBevelInnerName(const QString &bevel);
    void SetBevelOuterName(const QString &bevel);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color);
    QString ColorName() const { return ColorToString(FColor); }
    void SetColorName(const QString &color) { SetColor(StringToColor(color)); }

    // Child widgets and graphic controls in the order they were placed on the panel.
    int ControlCount() const { return FControls.Count(); }
    QObject *Controls(int index) const { return FControls.At(index); }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TGraphicControl;
    void InsertGraphicControl(TGraphicControl *control);
    void RemoveGraphicControl(TGraphicControl *control);
    int BevelWidth() const;

    QString FAlign = QStringLiteral("alNone");
    TPanelBevel FBevelInner = bvNone;
    TPanelBevel FBevelOuter = bvRaised;
    TColor FColor = clBtnFace;
    TControlList FControls;
    TControlList FGraphicControls;
};
