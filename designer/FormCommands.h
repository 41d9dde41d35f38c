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
};

// What one step changed, and only that: the form's own fields, the stacking order where it
// changed, and the components that changed, came or went, as they were and as they are. A move
// keeps one component twice, however large the rest of the form, and the parts of it that did
// not change are shared between the two.
struct FormChange
{
    QJsonObject FormBefore;
    QJsonObject FormAfter;
    bool OrderChanged = false;
    QList<int> OrderBefore;
    QList<int> OrderAfter;
    // Components as they were, of those that changed or went; as they are, of those that changed
    // or came.
    QHash<int, QJsonObject> Before;
    QHash<int, QJsonObject> After;
    // Selected before and after; restored with the change but no part of what changed.
    QList<int> SelectionBefore;
    QList<int> SelectionAfter;
    // About what the change holds, in bytes.
    qint64 Cost = 0;

    // Whether the form changed; the selection alone is no change.
    bool Changed() const
    {
        return FormBefore != FormAfter || OrderChanged || !Before.isEmpty() || !After.isEmpty();
    }
    // This change followed by `next`, as one.
    void Append(const FormChange &next);
    void Measure();
};

// One step of the form's undo history: what it changed, done again or taken back on the form as
// it stands.
class FormStep : public QUndoCommand
{
public:
    FormStep(DesignSurface &surface, const QString &text, FormChange change);

    void undo() override;
    void redo() override;

    // A step made by an arrow key: while the key is held, each of its repeats goes into the step
    // its press made, so that one undo takes back the whole way the selection went.
    void SetArrowKey(int keyCombination, bool repeat);
    int id() const override;
    bool mergeWith(const QUndoCommand *other) override;

    qint64 Cost() const { return FChange.Cost; }
    // The same step for another history, done as this one is.
    FormStep *Copy() const;

private:
    DesignSurface &FSurface;
    FormChange FChange;
    int FArrowKey = -1;
    bool FRepeat = false;
    // The step is pushed after it was done, so the stack's first redo has nothing to do.
    bool FDone = true;
};

// How much undo history a form keeps: the oldest steps go first past either bound, but never the
// step just made.
constexpr int MaxFormHistorySteps = 1000;
constexpr qint64 MaxFormHistoryBytes = 64 * 1024 * 1024;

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
