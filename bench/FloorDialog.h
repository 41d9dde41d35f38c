#pragma once

// The floors the layout window is measured against. Both are plain dialogs of the same size with
// the same toolbar buttons. FloorDialog's panel paints the grid's lines itself and holds one plain
// tool button per key; PaintFloorDialog's panel is one plain widget whose single paint event
// draws the grid's lines and every key as a tool button's panel and caption through the style:
// the cheapest way Qt shows the same picture.

#include <QDialog>

class TLayoutForm;
class TKeyCollection;

class FloorDialog : public QDialog
{
    Q_OBJECT
public:
    // Copies the size and the toolbar of `model`, an open layout window.
    static void TakeModel(const TLayoutForm &model);
    explicit FloorDialog(const TKeyCollection &keys);

    QWidget *Panel() const { return FPanel; }

private:
    QWidget *FPanel;
};

class PaintFloorDialog : public QDialog
{
    Q_OBJECT
public:
    // FloorDialog::TakeModel gives this floor its size and toolbar too.
    explicit PaintFloorDialog(const TKeyCollection &keys);

    QWidget *Panel() const { return FPanel; }

private:
    QWidget *FPanel;
};
