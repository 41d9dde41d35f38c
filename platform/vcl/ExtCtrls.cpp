/*
 * Implements a painted shape and a radio button group. The shape draws itself through the painter
 * it is handed, filling plain rectangles where it can and using Qt's outline drawing for the rest.
 * The radio group keeps its item texts, column count and checked index, and rebuilds its buttons
 * from them whenever items or columns change. Checks by the user and by code meet in one handler,
 * which updates the index before running OnClick.
 */
#include "ExtCtrls.h"

#include <QGridLayout>
#include <QPainter>
#include <QRadioButton>

TShape::TShape(QObject *owner) : TGraphicControl(owner) {}

void TShape::SetShape(TShapeType shape)
{
    FShape = shape;
    Invalidate();
}

void TShape::Paint(QPainter &painter)
{
    const QRect r = GetBoundsRect();
    // The outline runs along the inside of the bounds, so a one-pixel shape is a line.
    const int w = std::max(1, FPen.GetWidth());
    const QColor pen = ColorToQColor(FPen.GetColor());
    // One no wider or taller than two outlines is all outline: the grid's lines are, and a
    // repaint crosses many of them.
    if (FPen.GetStyle() != psClear && pen.alpha() == 255 &&
        (r.width() <= 2 * w || r.height() <= 2 * w)) {
        painter.fillRect(r, pen);
        return;
    }
    if (FBrush.GetStyle() == bsSolid)
        painter.fillRect(r, ColorToQColor(FBrush.GetColor()));
    if (FPen.GetStyle() == psClear)
        return;
    if (r.width() <= 2 * w || r.height() <= 2 * w || FShape == stRectangle) {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), std::min(w, r.height())), pen);
        painter.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), std::min(w, r.height())),
                         pen);
        // QRect's right() and bottom() are the last pixel inside, hence the "+ 1" in the far bars:
        // with left 10, width 20 and an outline of 3, the right bar starts at 27 and covers 27 to
        // 29.
        painter.fillRect(QRect(r.left(), r.top(), std::min(w, r.width()), r.height()), pen);
        painter.fillRect(QRect(r.right() - w + 1, r.top(), std::min(w, r.width()), r.height()),
                         pen);
        return;
    }
    painter.save();
    painter.setPen(QPen(pen, w));
    painter.setBrush(Qt::NoBrush);
    if (FShape == stEllipse)
        painter.drawEllipse(r.adjusted(0, 0, -1, -1));
    else
        painter.drawRoundedRect(r.adjusted(0, 0, -1, -1), 4, 4);
    painter.restore();
}

TRadioGroup::TRadioGroup(QWidget *parent) : QGroupBox(parent), FGroup(new QButtonGroup(this))
{
    FGroup->setExclusive(true);
    // The layout installs itself on the group, which is what lets Rebuild cast layout() to a grid.
    new QGridLayout(this);
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // A change of choice toggles two buttons, the old one off and the new one on; only the
        // second counts.
        if (checked)
            ButtonChecked(id);
    });
}

void TRadioGroup::SetItems(const QStringList &items)
{
    FItems = items;
    if (FItemIndex >= FItems.size())
        FItemIndex = -1;
    Rebuild();
}

void TRadioGroup::SetColumns(int columns)
{
    FColumns = std::max(1, columns);
    Rebuild();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= FItems.size())
        index = -1;
    if (index == FItemIndex)
        return;
    if (index < 0) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for a
        // moment. The handler ignores unchecking, which is why the index and OnClick are dealt
        // with here.
        FGroup->setExclusive(false);
        if (QAbstractButton *b = GetButton(FItemIndex))
            b->setChecked(false);
        FGroup->setExclusive(true);
        FItemIndex = -1;
        SafeInvoke(OnClick, this);
        return;
    }
    GetButton(index)->setChecked(true); // reaches ButtonChecked, which runs OnClick
}

QAbstractButton *TRadioGroup::GetButton(int index) const
{
    return FGroup->button(index);
}

void TRadioGroup::ButtonChecked(int index)
{
    if (index == FItemIndex)
        return;
    FItemIndex = index;
    SafeInvoke(OnClick, this);
}

void TRadioGroup::Rebuild()
{
    auto *grid = static_cast<QGridLayout *>(layout());
    for (QAbstractButton *b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    // Items run down the first column, then the next, as the original group lays them out.
    const int rows = (int(FItems.size()) + FColumns - 1) / FColumns;
    for (int i = 0; i < FItems.size(); ++i) {
        auto *button = new QRadioButton(FItems.at(i), this);
        button->setObjectName(QStringLiteral("%1_Item%2").arg(objectName()).arg(i));
        // The item index doubles as the button's id, which GetButton and the toggle handler rely
        // on.
        FGroup->addButton(button, i);
        grid->addWidget(button, rows ? i % rows : 0, rows ? i / rows : 0);
        // Checking the button calls ButtonChecked, which finds the index unchanged and does not
        // run OnClick.
        if (i == FItemIndex)
            button->setChecked(true);
    }
}
