#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUndoCommand>

class DesignSurface;
class IDesigner;

// The form as undo sees it: its own fields and each component as the form file holds it, keyed
// by an id that stays with the component while it lives and comes back with it on undo.
struct FormState
{
    QJsonObject Form;
    QList<int> Order;
    QHash<int, QJsonObject> Components;
    // Selected when the state was current; restored with it but no part of what changed.
    QList<int> Selection;

    bool SameForm(const FormState &other) const
    {
        return Form == other.Form && Order == other.Order && Components == other.Components;
    }
};

// One step of the form's undo history: the form before and after it.
class FormStep : public QUndoCommand
{
public:
    FormStep(DesignSurface &surface, const QString &text, FormState before, FormState after);

    void undo() override;
    void redo() override;

    // A step made by an arrow key: while the key is held, each of its repeats goes into the step
    // its press made, so that one undo takes back the whole way the selection went.
    void SetArrowKey(int keyCombination, bool repeat);
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

private:
    DesignSurface &FSurface;
    FormState FBefore;
    FormState FAfter;
    int FArrowKey = -1;
    bool FRepeat = false;
    // The step is pushed after it was done, so the stack's first redo has nothing to do.
    bool FDone = true;
};

// Makes every change to the form until it goes one step of the form's undo history, named
// `text`. `evenUnchanged` keeps the step when the designer was told of a change that turned out
// to change nothing, so that the form is still marked modified as it was told. Designers other
// than the form's have no history, and the step does nothing for them.
class DesignStep
{
public:
    DesignStep(IDesigner *designer, const QString &text, bool evenUnchanged = false);
    ~DesignStep();
    DesignStep(const DesignStep &) = delete;
    DesignStep &operator=(const DesignStep &) = delete;

private:
    DesignSurface *FSurface;
};
