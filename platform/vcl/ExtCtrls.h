#pragma once

#include "vcl60_export.h"

#include "Controls.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

enum TShapeType
{
    stRectangle,
    stSquare,
    stRoundRect,
    stEllipse
};

// A shape drawn by its parent panel with a pen and a brush; it has no window of its own, so a
// surface can hold hundreds of them at almost no cost.
class VCL60_EXPORT TShape : public TGraphicControl
{
    Q_OBJECT
public:
    explicit TShape(QObject *owner);

    TShapeType GetShape() const { return FShape; }
    void SetShape(TShapeType shape);
    TPen &GetPen() { return FPen; }
    const TPen &GetPen() const { return FPen; }
    TBrush &GetBrush() { return FBrush; }
    const TBrush &GetBrush() const { return FBrush; }

    void Paint(QPainter &painter) override;

private:
    TShapeType FShape = stRectangle;
    TPen FPen;
    TBrush FBrush;
};

// A group of radio buttons laid out in columns; ItemIndex is the checked one, and OnClick runs
// whenever it changes, by the user or by code.
class VCL60_EXPORT TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ GetItems WRITE SetItems)
    Q_PROPERTY(int Columns READ GetColumns WRITE SetColumns)
    Q_PROPERTY(int ItemIndex READ GetItemIndex WRITE SetItemIndex)
public:
    explicit TRadioGroup(QWidget *parent = nullptr);

    QStringList GetItems() const { return FItems; }
    void SetItems(const QStringList &items);
    int GetColumns() const { return FColumns; }
    void SetColumns(int columns);
    int GetItemIndex() const { return FItemIndex; }
    void SetItemIndex(int index);
    // The radio button of item `index`, for tests and for focus.
    QAbstractButton *GetButton(int index) const;

    TNotifyEvent OnClick;

private:
    void Rebuild();
    void ButtonChecked(int index);

    QStringList FItems;
    int FColumns = 1;
    int FItemIndex = -1;
    QButtonGroup *FGroup;
};
