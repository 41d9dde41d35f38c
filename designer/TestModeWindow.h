#pragma once

#include <QDialog>

class DesignSurface;

// The designed form, live: a copy built from the form's file contents, so that nothing typed or
// pressed here reaches the form. Each keyboard types, with a line edit above it to type into.
class TestModeWindow : public QDialog
{
    Q_OBJECT
public:
    // Raises EFileError if the form cannot be read back from what it writes.
    explicit TestModeWindow(const DesignSurface &form, QWidget *parent = nullptr);
    ~TestModeWindow() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
