/*
 * Runs the designer's main window around one current form, shown in the scroll area and replaced
 * as a whole. New, open and startup all go through SetForm, which swaps the surface, its file name
 * and its stamp together and rewires the signals that refresh the inspector, title, edit actions
 * and status. New, open and close first ask MaybeSave whether the current form may be dropped.
 * Saving funnels into SaveFile, which alone writes the file and then records its name and stamp.
 */
#include "MainWindow.h"

#include "ComponentPalette.h"
#include "Controls.h"
#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "ObjectInspector.h"
#include "TestModeWindow.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QUndoGroup>

namespace {

// Only marked for translation here; tr(FormFilter) looks it up at each use, so the context must
// stay "MainWindow".
const char *const FormFilter =
    QT_TRANSLATE_NOOP("MainWindow", "Form files (*.json);;All files (*)");

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>()), FPalette(new ComponentPalette),
      FUndoGroup(new QUndoGroup(this)), FSelectionStatus(new QLabel)
{
    ui->setupUi(this);
    Inspector = ui->Inspector;
    CreateEditActions();
    ui->PaletteBar->addWidget(FPalette);
    FPalette->Rebuild();
    // The lambda reads FForm when a class is chosen, so this one connection keeps working after
    // SetForm replaces the form.
    connect(FPalette, &ComponentPalette::ClassChosen, this,
            [this](const TComponentClass *cls) { FForm->SetPendingClass(cls); });
    connect(ui->NewAction, &QAction::triggered, this, [this] { NewForm(); });
    connect(ui->OpenAction, &QAction::triggered, this, [this] {
        if (!MaybeSave())
            return;
        const QString fileName = QFileDialog::getOpenFileName(
            this, tr("Open Form"), QFileInfo(FFileName).absolutePath(), tr(FormFilter));
        if (!fileName.isEmpty())
            OpenFile(fileName);
    });
    connect(ui->SaveAction, &QAction::triggered, this, [this] { Save(); });
    connect(ui->SaveAsAction, &QAction::triggered, this, [this] { SaveAs(); });
    connect(ui->ExitAction, &QAction::triggered, this, &QWidget::close);
    connect(ui->RunAction, &QAction::triggered, this, &MainWindow::RunForm);
    // Comes last because SetForm uses the inspector, palette and undo group set up above; until it
    // runs there is no current form.
    SetForm(std::make_unique<DesignSurface>(), QString());
}

// Defined here, where ui_MainWindow.h makes Ui::MainWindow complete, as unique_ptr needs to delete
// it.
MainWindow::~MainWindow() = default;

void MainWindow::SetForm(std::unique_ptr<DesignSurface> form, const QString &fileName,
                         const FileStamp &stamp)
{
    // The inspector's editors point into the old form: let them go before it does.
    Inspector->Inspect(nullptr, nullptr, {});
    DesignSurface *surface = form.release();
    // takeWidget hands ownership back, so the old form must be deleted here; on the constructor's
    // call it returns null, which delete accepts. The scroll area then owns the new form, and
    // FForm merely points to it.
    delete ui->FormScrollArea->takeWidget();
    ui->FormScrollArea->setWidget(surface);
    FForm = surface;
    FFileName = fileName;
    FForm->SetFormFileName(fileName);
    FFileStamp = stamp;
    FUndoGroup->addStack(FForm->UndoStack());
    FUndoGroup->setActiveStack(FForm->UndoStack());
    FPalette->ResetChoice();
    // Made anew for each form; Qt drops the old form's connections when it is destroyed.
    connect(FForm, &DesignSurface::SelectionChanged, this, &MainWindow::UpdateInspector);
    connect(FForm, &DesignSurface::FormChanged, Inspector, &ObjectInspector::RefreshValues);
    connect(FForm, &DesignSurface::ModifiedChanged, this, &MainWindow::UpdateTitle);
    connect(FForm, &DesignSurface::PendingClassUsed, FPalette, &ComponentPalette::ResetChoice);
    connect(FForm, &DesignSurface::SelectionChanged, this, &MainWindow::UpdateEditActions);
    connect(FForm, &DesignSurface::SelectionChanged, this, &MainWindow::UpdateStatus);
    connect(FForm, &DesignSurface::FormChanged, this, &MainWindow::UpdateStatus);
    connect(FForm, &DesignSurface::SelectionGeometryChanged, this, &MainWindow::UpdateStatus);
    // The signals report only later changes, so the new form's starting state is shown by hand.
    UpdateInspector();
    UpdateTitle();
    UpdateEditActions();
    UpdateStatus();
}

void MainWindow::UpdateInspector()
{
    Inspector->Inspect(FForm, FForm, FForm->Selection());
}

void MainWindow::UpdateTitle()
{
    const QString name = FFileName.isEmpty() ? tr("Untitled") : QFileInfo(FFileName).fileName();
    // Qt replaces [*] with its modified marker or with nothing, as setWindowModified says.
    setWindowTitle(tr("%1[*] - Ovolan Designer").arg(name));
    setWindowFilePath(FFileName);
    setWindowModified(FForm->IsModified());
}

bool MainWindow::NewForm()
{
    if (!MaybeSave())
        return false;
    SetForm(std::make_unique<DesignSurface>(), QString());
    return true;
}

// Replaces the current form without asking about unsaved changes, so callers do that first, as the
// Open action does. The file is read into a local form, so a failed read leaves the current one in
// place.
bool MainWindow::OpenFile(const QString &fileName)
{
    std::unique_ptr<DesignSurface> form;
    FileStamp stamp;
    try {
        form = ReadFormFile(fileName, &stamp);
    } catch (...) {
        HandleEventException();
        return false;
    }
    SetForm(std::move(form), QFileInfo(fileName).absoluteFilePath(), stamp);
    return true;
}

bool MainWindow::Save()
{
    return FFileName.isEmpty() ? SaveAs() : SaveFile(FFileName);
}

bool MainWindow::SaveAs()
{
    QString fileName =
        QFileDialog::getSaveFileName(this, tr("Save Form As"), FFileName, tr(FormFilter));
    if (fileName.isEmpty())
        return false;
    // "Form1" becomes "Form1.json", while "Form1.txt" keeps its suffix.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".json");
    return SaveFile(fileName);
}

bool MainWindow::SaveFile(const QString &fileName)
{
    const QString absolute = QFileInfo(fileName).absoluteFilePath();
    // Only a save back to the form's own file is checked against the stamp. FFileName is held as
    // an absolute path so that this comparison works, and an untitled form's empty name never
    // matches.
    if (absolute == FFileName && StampOfFile(absolute) != FFileStamp) {
        QMessageBox box(QMessageBox::Warning, tr("Ovolan Designer"),
                        tr("%1 has changed on disk since it was opened or saved here. "
                           "Overwrite it with this form?")
                            .arg(QFileInfo(absolute).fileName()),
                        QMessageBox::Save | QMessageBox::Cancel, this);
        box.setObjectName(QStringLiteral("ChangedOnDiskBox"));
        box.button(QMessageBox::Save)->setText(tr("Overwrite"));
        box.button(QMessageBox::Save)->setObjectName(QStringLiteral("OverwriteButton"));
        box.button(QMessageBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Save)
            return false;
    }
    try {
        // If writing throws, the stamp, name and modified flag all stay as they were, so the form
        // still counts as unsaved.
        FFileStamp = WriteFormFile(fileName, *FForm);
    } catch (...) {
        HandleEventException();
        return false;
    }
    FFileName = absolute;
    FForm->SetFormFileName(absolute);
    FForm->SetModified(false);
    // Called directly because the name may have changed even if the form was already unmodified.
    UpdateTitle();
    return true;
}

// Returns true when the caller may drop the form: it is unmodified, was saved, or its changes were
// discarded. A save that fails or is cancelled at the file dialog gives false, so the changes are
// kept.
bool MainWindow::MaybeSave()
{
    if (!FForm->IsModified())
        return true;
    QMessageBox box(
        QMessageBox::Warning, tr("Ovolan Designer"),
        tr("Save changes to %1?")
            .arg(FFileName.isEmpty() ? tr("Untitled") : QFileInfo(FFileName).fileName()),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.button(QMessageBox::Save)->setObjectName(QStringLiteral("SaveButton"));
    box.button(QMessageBox::Discard)->setObjectName(QStringLiteral("DiscardButton"));
    box.button(QMessageBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return Save();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::RunForm()
{
    try {
        auto window = std::make_unique<TestModeWindow>(*FForm, this);
        window->exec();
    } catch (...) {
        HandleEventException();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (MaybeSave())
        event->accept();
    else
        event->ignore();
}
