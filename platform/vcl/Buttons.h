#pragma once

#include "Controls.h"

#include <QImage>
#include <QToolButton>

class TAction;
class TPopupMenu;

// A speed button: delivers the platform's mouse events to its handlers with the sender, the mouse
// button, the shift state and the point relative to the button. Mouse-move arrives also while no
// button is pressed, and mouse-up always comes before the click. It can carry a pop-up menu (the
// right button opens it, with the menu's PopupComponent set to the button) and an action.
class TSpeedButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget *owner = nullptr);
    ~TSpeedButton() override;

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;

    QString GetCaption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }

    TPopupMenu *GetPopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu *menu) { FPopupMenu = menu; }

    TAction *GetAction() const { return FAction; }
    void SetAction(TAction *action);

    // The glyph; the colour of its lower-left pixel is drawn as transparent.
    void SetGlyph(const QImage &glyph);
    QImage GetGlyph() const { return FGlyph; }

    int GetLeft() const { return x(); }
    int GetTop() const { return y(); }
    int GetWidth() const { return width(); }
    int GetHeight() const { return height(); }
    void SetBounds(int left, int top, int width, int height)
    {
        setGeometry(left, top, width, height);
    }

    // Runs what a click does: the action, or else the click handler.
    virtual void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void ActionChanged();

    TPopupMenu *FPopupMenu = nullptr;
    TAction *FAction = nullptr;
    QImage FGlyph;
    QMetaObject::Connection FActionChanged;
};

TMouseButton MouseButtonOf(Qt::MouseButton button);
