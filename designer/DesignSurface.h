#pragma once

#include "DesignIntf.h"
#include "FormCommands.h"
#include "SelectionHandles.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QUndoStack;

// The form being designed, and the designer of it: it holds the components, places a new one
// where the user clicks while a palette class is chosen, selects with clicks (Ctrl+click adds or
// removes) or a rubber band, moves the selection by dragging or with the arrow keys, resizes it
// by its handles or with Shift+arrow, and deletes it with Delete. Every change is a step of its
// undo history.
class DesignSurface : public QWidget, public IDesigner
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    static constexpr int GridSize = 8;

    explicit DesignSurface(QWidget *parent = nullptr);
    ~DesignSurface() override;

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &caption);

    // The class the next click on the form places, or nullptr for selecting.
    void SetPendingClass(const TComponentClass *componentClass);

    // Makes a component of `componentClass` named after its class (TOvolan: Ovolan1, ...).
    QWidget *CreateComponent(const TComponentClass &componentClass, const QPoint &position);
    // Takes `component` onto the form as it comes from a form file.
    void AdoptComponent(QWidget *component);
    // Hands every component over to `parent` live, as it was before the form took it: answering
    // the mouse and the focus itself, and working rather than designing.
    QList<QWidget *> ReleaseComponents(QWidget *parent);
    QList<QWidget *> Components() const;
    QWidget *FindComponent(const QString &name) const;
    QWidget *ComponentAt(const QPoint &position) const;

    // The selected components; none selected means the form itself.
    QList<QWidget *> Selection() const;
    void Select(const QList<QWidget *> &components);
    void SelectAll();
    void DeleteSelection();

    // The selection as form file JSON, and components from it onto the form with fresh names
    // where theirs are taken; a pasted component that would hide one of the same class moves a
    // grid step off. Pasting selects what was pasted; bad JSON raises and pastes nothing.
    QByteArray CopySelection() const;
    QList<QWidget *> Paste(const QByteArray &json);
    void CutToClipboard();
    void CopyToClipboard() const;
    void PasteFromClipboard();
    void Duplicate();

    enum class Alignment
    {
        Left,
        Right,
        Top,
        Bottom,
        HorizontalCentre,
        VerticalCentre,
        SameWidth,
        SameHeight
    };
    // Lines the selection up with its first component.
    void AlignSelection(Alignment alignment);
    // Moves or resizes the selection by `delta`, as one step.
    void MoveSelection(const QPoint &delta);
    void ResizeSelection(const QSize &delta);

    // The undo history: its clean state is the saved one.
    QUndoStack *UndoStack() const { return FUndoStack; }
    bool IsModified() const;
    void SetModified(bool modified);
    // Forgets the undo history: what the form holds now is where undo stops.
    void ResetHistory();
    // The bounds of the undo history, by default MaxFormHistorySteps and MaxFormHistoryBytes.
    void SetHistoryBounds(int steps, qint64 bytes);

    // The steps of the undo history are made and replayed through these; see DesignStep.
    void BeginStep(const QString &text, bool evenUnchanged = false);
    void EndStep();
    FormState State() const;
    // Does `change` again, or takes it back, on the form as the last step left it.
    void Apply(const FormChange &change, bool forward);
    // Called inside a command's own step: the command moves components and changes nothing else,
    // so none need be written out again to see what it changed.
    void StepMovesOnly();
    // Likewise for a command that only makes components: those already on the form keep what
    // they had, so only the ones it made and the selection are looked at.
    void StepAddsOnly();
    // Whether the history is being put together again, its steps neither done nor undone.
    bool Replaying() const { return FReplaying > 0; }

    // Set by the window that opens or saves the form.
    void SetFormFileName(const QString &fileName) { FFormFileName = fileName; }

    // IDesigner
    void Modified() override;
    void ValidateRename(QObject *component, const QString &newName) override;
    QString GetFormFileName() const override { return FFormFileName; }

signals:
    void SelectionChanged();
    void ModifiedChanged(bool modified);
    // A selected component moved or changed its size.
    void SelectionGeometryChanged();
    // A property editor or the mouse changed the form.
    void FormChanged();
    void PendingClassUsed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString FFormFileName;
    QString UniqueName(const TComponentClass &componentClass) const;
    QString UniqueName(const QString &className) const;
    void PrepareComponent(QWidget *component);
    void ForgetComponent(QWidget *component);
    void GiveId(QWidget *component, int id);
    void RestoreOrder(const QList<int> &order, const QList<int> &made);
    QList<int> SelectionIds() const;
    void CommitStep();
    // Tells the selection's new geometry if a component moved or resized inside the last step.
    void TellMoved();
    // Drops the oldest steps past the history's bounds.
    void TrimHistory();
    void UpdateRubberBand(const QPoint &pos);
    void UpdateCursor(const QPoint &pos);

    // What PrepareComponent changed on a component, to give back when it leaves the form.
    struct TLiveState
    {
        Qt::FocusPolicy FocusPolicy = Qt::NoFocus;
        bool TransparentForMouse = false;
    };

    QString FCaption;
    const TComponentClass *FPendingClass = nullptr;
    QList<QPointer<QWidget>> FSelection;
    QHash<const QWidget *, TLiveState> FLiveStates;
    SelectionOverlay *FOverlay;

    // While a command makes many components at once: the overlay is raised once, after the last,
    // and the form is passed over by Qt's look for the widget under the mouse meanwhile.
    class MakingMany
    {
    public:
        explicit MakingMany(DesignSurface &form);
        ~MakingMany();
        Q_DISABLE_COPY_MOVE(MakingMany)

    private:
        DesignSurface &FForm;
        const bool FWasMaking;
        const bool FWasTransparent;
    };
    bool FMakingMany = false;

    QHash<const QWidget *, int> FIds;
    QHash<int, QPointer<QWidget>> FById;
    int FNextId = 1;
    QUndoStack *FUndoStack;
    // The form as the last step left it: the next step's "before".
    FormState FCommitted;
    int FStepDepth = 0;
    int FReplaying = 0;
    int FHistorySteps = MaxFormHistorySteps;
    qint64 FHistoryBytes = MaxFormHistoryBytes;
    QString FStepText;
    bool FStepEvenUnchanged = false;
    bool FStepTold = false;
    bool FStepMovesOnly = false;
    bool FStepAddsOnly = false;
    // Whether a component was moved or resized inside the step, or the drag's move, under way.
    bool FStepMovedAny = false;
    bool FDragging = false;
    QList<int> FStepSelection;
    // The arrow key (with its modifiers) moving or sizing the selection now, and whether this
    // press is one of its repeats; -1 otherwise.
    int FArrowKey = -1;
    bool FArrowKeyRepeat = false;

    enum class Gesture
    {
        None,
        Move,
        Resize,
        RubberBand
    };
    Gesture FGesture = Gesture::None;
    bool FMoved = false;
    QPoint FPressPos;
    QList<QPoint> FStartPositions;
    QList<int> FPressSelection;
    Handle FHandle = Handle::None;
    QRect FStartBounds;
    QList<QWidget *> FBandBase;
};
