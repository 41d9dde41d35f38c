/*
 * Builds two plain Qt dialogs that show the same picture as an open layout window, so that its
 * cost can be set beside theirs. TakeModel copies the window's sizes, font and toolbar buttons
 * into the one Model that TheModel holds, and CopyModel lays them out in each new dialog, so
 * TakeModel has to run before either constructor. The dialogs differ in their panel: one puts a
 * real tool button per key over a painted grid, the other draws grid and keys in a single paint
 * event.
 */
#include "FloorDialog.h"

#include "KeyModel.h"
#include "LayoutF.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QToolButton>

namespace {

struct ButtonModel
{
    // Only compared with Model::topPanel to choose a side and never followed, so the model window
    // may be gone by the time a floor is built.
    QWidget *parent; // TopPanel or RightPanel of the model
    bool tool;
    QRect geometry;
    QString text;
    QIcon icon;
};

struct Model
{
    QSize size;
    QRect top;
    QRect right;
    QRect panel;
    QFont font;
    QList<ButtonModel> buttons;
    QWidget *topPanel = nullptr;
};

Model &TheModel()
{
    static Model model;
    return model;
}

// The grid of the layout window: a silver line every 8 pixels over 2000 x 1500 pixels, 439 lines.
void PaintGrid(QPainter &painter, const QRect &area)
{
    painter.fillRect(area, Qt::white);
    const QColor silver(192, 192, 192);
    // Columns at 0, 8, ... 2000 make 251 lines and rows at 0, 8, ... 1496 make 188, together the
    // 439. All are drawn whatever `area` is; the painter's clip cuts off the rest.
    for (int x = 0; x <= 2000; x += 8)
        painter.fillRect(x, 0, 1, 1500, silver);
    for (int y = 0; y < 1500; y += 8)
        painter.fillRect(0, y, 2000, 1, silver);
}

class GridPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        PaintGrid(painter, rect());
    }
};

// The grid and the keys in one paint event. Every key is drawn, as QToolButton draws itself,
// leaving it to the painter's clip to drop what lies outside the window: no index of places, no
// cache, nothing our window could not do as well.
class KeyPaintPanel : public QWidget
{
public:
    KeyPaintPanel(QWidget *parent, const TKeyCollection &keys) : QWidget(parent), FKeys(keys)
    {
        // Qt then leaves out erasing the background before a paint, which holds because PaintGrid
        // first fills the event's whole rectangle with white.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        PaintGrid(painter, event->rect());
        // Filled once and reused: only the rectangle and the caption change from key to key.
        QStyleOptionToolButton option;
        option.initFrom(this);
        option.state |= QStyle::State_Raised;
        option.subControls = QStyle::SC_ToolButton;
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        option.font = font();
        for (int i = 0; i < FKeys.GetCount(); ++i) {
            const TKey *key = FKeys.GetItem(i);
            option.rect = QRect(key->Left * PixelsPerUnit, key->Top * PixelsPerUnit,
                                key->Width * PixelsPerUnit, key->Height * PixelsPerUnit);
            option.text = key->GetKeyCaption(klNormal);
            style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, this);
        }
    }

private:
    // Held by reference and read at every paint, so the collection must outlive the panel.
    const TKeyCollection &FKeys;
};

// The model's size, font and toolbar on `dialog`.
void CopyModel(QDialog *dialog)
{
    const Model &m = TheModel();
    dialog->resize(m.size);
    dialog->setFont(m.font);
    auto *top = new QFrame(dialog);
    top->setFrameStyle(QFrame::Panel | QFrame::Raised);
    top->setGeometry(m.top);
    auto *right = new QFrame(dialog);
    right->setFrameStyle(QFrame::Panel | QFrame::Raised);
    right->setGeometry(m.right);
    for (const ButtonModel &b : m.buttons) {
        // Whatever did not come from the top panel goes on the right one.
        QWidget *parent = b.parent == m.topPanel ? top : right;
        QAbstractButton *button = b.tool ? static_cast<QAbstractButton *>(new QToolButton(parent))
                                         : new QPushButton(parent);
        button->setGeometry(b.geometry);
        button->setText(b.text);
        button->setIcon(b.icon);
    }
}

} // namespace

void FloorDialog::TakeModel(const TLayoutForm &model)
{
    Model &m = TheModel();
    m.size = model.size();
    m.top = model.TopPanel->geometry();
    m.right = model.RightPanel->geometry();
    m.panel = model.LayoutPanel->geometry();
    m.font = model.font();
    m.topPanel = model.TopPanel;
    for (QWidget *panel :
         {static_cast<QWidget *>(model.TopPanel), static_cast<QWidget *>(model.RightPanel)}) {
        // A widget's geometry is relative to its parent, so only direct children can be placed on
        // the copied frame by the same rectangle.
        for (auto *button : panel->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
            // Any button that is not a push button is copied as a plain tool button.
            const bool tool = !qobject_cast<QPushButton *>(button);
            m.buttons.append({panel, tool, button->geometry(), button->text(), button->icon()});
        }
        // The shift buttons have no window of their own: the floors get tool buttons for them.
        if (const auto *owner = qobject_cast<const TPanel *>(panel)) {
            for (TGraphicControl *control : owner->MouseControls()) {
                if (const auto *speed = qobject_cast<const TSpeedButton *>(control))
                    m.buttons.append({panel, true, speed->GetBoundsRect(), speed->GetCaption(),
                                      speed->GetGlyphIcon()});
            }
        }
    }
}

FloorDialog::FloorDialog(const TKeyCollection &keys)
{
    CopyModel(this);
    FPanel = new GridPanel(this);
    FPanel->setGeometry(TheModel().panel);
    // The keys are read only here: a later change to the collection does not reach these buttons,
    // while PaintFloorDialog's panel would draw it.
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        auto *button = new QToolButton(FPanel);
        button->setGeometry(key->Left * PixelsPerUnit, key->Top * PixelsPerUnit,
                            key->Width * PixelsPerUnit, key->Height * PixelsPerUnit);
        button->setText(key->GetKeyCaption(klNormal));
    }
}

PaintFloorDialog::PaintFloorDialog(const TKeyCollection &keys)
{
    CopyModel(this);
    FPanel = new KeyPaintPanel(this, keys);
    FPanel->setGeometry(TheModel().panel);
}
