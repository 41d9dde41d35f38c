#pragma once

#include "DesignIntf.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class SelectionOverlay;

// The form being designed, and the designer of it: it holds the components, places a new one
// where the user clicks while a palette class is chosen, selects with clicks (Ctrl+click adds or
// removes), moves the selection by dragging and deletes it with Delete.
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
    const TComponentClass *PendingClass() const { return FPendingClass; }

    // Makes a component of `componentClass` named after its class (TOvolan: Ovolan1, ...).
    QWidget *CreateComponent(const TComponentClass &componentClass, const QPoint &position);
    // Takes `component` onto the form as it comes from a form file.
    void AdoptComponent(QWidget *component);
    // Hands every component over to `parent` live, as it was before the form took it: answering
    // the mouse and the focus itself, and a TOvolan typing rather than designing.
    QList<QWidget *> ReleaseComponents(QWidget *parent);
    QList<QWidget *> Components() const;
    QWidget *FindComponent(const QString &name) const;
    QWidget *ComponentAt(const QPoint &position) const;

    // The selected components; none selected means the form itself.
    QList<QWidget *> Selection() const;
    void Select(const QList<QWidget *> &components);
    void DeleteSelection();

    bool IsModified() const { return FModified; }
    void SetModified(bool modified);

    // IDesigner
    void Modified() override;
    void ValidateRename(QObject *component, const QString &newName) override;

signals:
    void SelectionChanged();
    void ModifiedChanged(bool modified);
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
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString UniqueName(const TComponentClass &componentClass) const;
    void PrepareComponent(QWidget *component);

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
    bool FModified = false;

    bool FDragging = false;
    bool FMoved = false;
    QPoint FPressPos;
    QList<QPoint> FStartPositions;
};
