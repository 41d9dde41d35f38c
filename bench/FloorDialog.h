#pragma once

// The floor the layout window is measured against: the cheapest way Qt shows the same picture.
// A plain dialog of the same size with the same toolbar buttons, whose panel paints the grid's
// lines itself and holds one plain tool button per key.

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
