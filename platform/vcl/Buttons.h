#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>

#include <optional>

class TAction;
class TPopupMenu;
class QStyleOptionToolButton;

// A speed button: a windowless control that its parent panel draws as a tool button and gives
// the platform's mouse events, which it passes to its handlers with the sender, the mouse
// button, the shift state and the point relative to the button. Mouse-move arrives also while
// no button is pressed, and mouse-up always comes before the click. It can carry a pop-up menu
// (the right button's release opens it, with the menu's PopupComponent set to the button) and an
// action.
class VCL60_EXPORT TSpeedButton : public TGraphicControl
{
    Q_OBJECT
public:
    explicit TSpeedButton(QObject *owner = nullptr);
    ~TSpeedButton() override;

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;

    QString GetCaption() const { return FCaption; }
    void SetCaption(const QString &caption);

    // The font and text colour the caption is drawn in; until one is set, the parent panel's.
    QFont GetFont() const;
    void SetFont(const QFont &font);
    QColor GetFontColor() const;
    void SetFontColor(const QColor &color);
    // The colour of the button's face; none leaves it to the parent panel's palette.
    std::optional<QColor> GetFaceColor() const { return FFaceColor; }
    void SetFaceColor(const std::optional<QColor> &color);

    TPopupMenu *GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu *menu) { FPopupMenu = menu; }

    TAction *GetAction() const { return FAction; }
    void SetAction(TAction *action);

    // The glyph; the colour of its lower-left pixel is drawn as transparent.
    void SetGlyph(const QImage &glyph);
    QImage GetGlyph() const { return FGlyph; }
    // The glyph as it is drawn, with its transparent colour masked; null without a glyph.
    QIcon GetGlyphIcon() const { return FIcon; }

    // Stays down until set up again, as a latched button shows.
    void SetDown(bool down);
    // Held down by the left button with the pointer on it.
    bool IsPressed() const { return FPressed; }
    // The pointer is over it with no button held elsewhere.
    bool IsHovered() const { return FHovered; }

    // Runs what a click does: the action, or else the click handler.
    virtual void Click();

    void Paint(QPainter &painter) override;
    void PaintPart(QPainter &painter) override;
    QString AccessibleName() const override;
    bool TakesMouse() const override { return true; }

    // The style option a tool button in this state is drawn from.
    void InitStyleOption(QStyleOptionToolButton &option) const;

protected:
    // Lets a button fit the caption and font it is drawn with into `option.rect`; by default
    // they are drawn as set.
    virtual void FitCaption(QStyleOptionToolButton &option) const { Q_UNUSED(option); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void ReleasedClick() override;
    void ContextPopup(const QPoint &screenPoint) override;

private:
    void ActionChanged();
    void SetPressed(bool pressed);

    QString FCaption;
    std::optional<QFont> FFont;
    std::optional<QColor> FFontColor;
    std::optional<QColor> FFaceColor;
    TPopupMenu *FPopupMenu = nullptr;
    TAction *FAction = nullptr;
    QImage FGlyph;
    QIcon FIcon;
    bool FDown = false;
    bool FPressed = false;
    bool FHovered = false;
    bool FLeftHeld = false;
    QMetaObject::Connection FActionChanged;
};
