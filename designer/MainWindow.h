#pragma once

#include "FileIO.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class ComponentPalette;
class DesignSurface;
class ObjectInspector;
class QLabel;
class QUndoGroup;

namespace Ui {
class MainWindow;
}

// The designer's main window: the component palette, the form being designed, the Object
// Inspector, and the form file commands.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The Object Inspector, which tests and the designer reach by type.
    ObjectInspector *Inspector;

    DesignSurface *Form() const { return FForm; }
    ComponentPalette *Palette() const { return FPalette; }
    QString FileName() const { return FFileName; }

    // Starts an empty form, asking first whether to save unsaved changes.
    bool NewForm();
    // Opens `fileName` in place of the current form. A file that cannot be read is reported
    // and leaves the current form as it was.
    bool OpenFile(const QString &fileName);
    bool Save();
    bool SaveAs();
    bool SaveFile(const QString &fileName);
    // Asks whether to save unsaved changes: false when the user cancels, or saving fails.
    bool MaybeSave();
    // Opens the form live in a window of its own until the user closes it; the form stays as it
    // is.
    void RunForm();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void SetForm(std::unique_ptr<DesignSurface> form, const QString &fileName,
                 const FileStamp &stamp = FileStamp());
    void UpdateTitle();
    void UpdateInspector();
    void CreateEditActions();
    // The Edit menu's parts, each put before `first`, the menu's first action from the form.
    void CreateUndoActions(QAction *first);
    void CreateClipboardActions(QAction *first);
    void CreateAlignMenu();
    QAction *AddEditAction(QMenu *menu, const char *name, const QString &text,
                           const QKeySequence &shortcut, std::function<void()> slot);
    void UpdateEditActions();
    void UpdateStatus();

    std::unique_ptr<Ui::MainWindow> ui;
    ComponentPalette *FPalette;
    DesignSurface *FForm = nullptr;
    QString FFileName;
    // The form file as it was when last opened or saved here: saving over it asks first if
    // someone else has changed it since.
    FileStamp FFileStamp;
    QUndoGroup *FUndoGroup;
    QLabel *FSelectionStatus;
    QList<QAction *> FSelectionActions;
    QList<QAction *> FAlignActions;
};
