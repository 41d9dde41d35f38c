// The designer's undo history and the editing a form designer's user expects: resizing by the
// handles, the rubber band, the clipboard, aligning and the status bar.
#include "ComponentPalette.h"
#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "KeyModel.h"
#include "KlyFormat.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "ObjectInspector.h"
#include "PackageManager.h"
#include "SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <memory>

namespace {

// OVOLAN_SOURCE_DIR, when set in the environment, wins over the directory compiled in as
// SOURCE_DIR, so a built test can run against a source tree in another place.
QString SourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR));
    return QDir(root).filePath(relative);
}

// A file that cannot be opened reads as an empty array, the same as an empty file. Callers that
// compare two files therefore check first that each SaveFile succeeded.
QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks the action up by its object name among all the window's descendants. An unknown name gives
// null, and the tests use the result without a check, so renaming an action in the window means
// renaming it here too.
QAction *ActionOf(MainWindow &window, const char *name)
{
    return window.findChild<QAction *>(QLatin1String(name));
}

// Sends a key with its modifiers to whatever has the focus in `window`, so that the window's
// shortcuts see it as they see a person's.
void Press(MainWindow &window, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, key, modifiers);
}

// Takes the first key combination of the platform's own binding, so the tests follow the platform
// where it differs, as it does for Redo. Sequences of more than one combination would lose the
// rest.
void PressSequence(MainWindow &window, QKeySequence::StandardKey standard)
{
    const QKeyCombination combination = QKeySequence(standard)[0];
    Press(window, combination.key(), combination.keyboardModifiers());
}

// The offscreen platform gives the focus back to no window when a modal one closes.
void Reactivate(QWidget &window)
{
    // QVERIFY in a helper returns from the helper alone: the test is marked as failed, but its
    // caller carries on with the next line.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void Drag(QWidget *widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
{
    // The move goes through the halfway point, so the widget sees a drag in progress before the
    // final position. The modifiers go with the press and the release, as QTest::mouseMove takes
    // none.
    QTest::mousePress(widget, Qt::LeftButton, modifiers, from);
    QTest::mouseMove(widget, from + (to - from) / 2);
    QTest::mouseMove(widget, to);
    QTest::mouseRelease(widget, Qt::LeftButton, modifiers, to);
}

// Picks the class in the palette, then clicks the form. The tests expect the new component to
// become the whole selection, with its corner at the grid point at or before the click: a click at
// x = 37 places it at 32.
void PlaceAt(MainWindow &window, QPoint point)
{
    QTest::mouseClick(window.Palette()->ClassButton(QStringLiteral("TOvolan")), Qt::LeftButton);
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, point);
}

// Types `text` into the inspector's field for `property` and presses Enter, as a person does.
void TypeProperty(MainWindow &window, const QString &property, const QString &text)
{
    // The inspector shows the properties of the selection, so the component to change must be
    // selected first. The cast gives null both when the property has no field and when its field
    // is not a line edit.
    auto *edit = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(property));
    QVERIFY2(edit, qPrintable(property));
    edit->setFocus();
    // Selecting the old text first makes the typed text replace it instead of being added to it.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Places a component at `bounds`, typing its size into the inspector as a person does.
void PlaceSized(MainWindow &window, const QRect &bounds)
{
    // The inspector edits the new component because placing it selects it. The corner of `bounds`
    // must lie on the 8-pixel grid, or the component lands elsewhere. Placing and typing add steps
    // to the history, so a test that counts steps must take its starting count after this call.
    PlaceAt(window, bounds.topLeft());
    TypeProperty(window, QStringLiteral("Width"), QString::number(bounds.width()));
    TypeProperty(window, QStringLiteral("Height"), QString::number(bounds.height()));
}

// What the test knows of a component, worked out without the designer's help.
struct ModelComponent
{
    QString Name;
    QRect Bounds;
    // Name and geometry are all that counts as a change to the model: an edit that leaves both
    // lists equal by this operator is taken to make no undo step.
    bool operator==(const ModelComponent &other) const
    {
        return Name == other.Name && Bounds == other.Bounds;
    }
};

// Components are in the order the form lists them, bottom to top, and the selection is held by
// name. Being plain values, whole forms can be copied as snapshots, which is how a step remembers
// its before and after.
struct ModelForm
{
    QList<ModelComponent> Components;
    QStringList Selection;

    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < Components.size(); ++i) {
            if (Components.at(i).Name == name)
                return i;
        }
        return -1;
    }
    // Gives the lowest number that is free, not one past the highest: with Ovolan1 and Ovolan3 on
    // the form the next name is Ovolan2. The loop ends because the list is finite.
    QString FreeName() const
    {
        for (int n = 1;; ++n) {
            const QString name = QStringLiteral("Ovolan%1").arg(n);
            if (IndexOf(name) < 0)
                return name;
        }
    }
    // The top component under `point`, if any.
    int TopAt(QPoint point) const
    {
        // Later components lie above earlier ones, so the search runs from the end and the first
        // hit is the one a click reaches.
        for (int i = int(Components.size()) - 1; i >= 0; --i) {
            if (Components.at(i).Bounds.contains(point))
                return i;
        }
        return -1;
    }
    // Indices come in the order of the form, not the order of selecting. Duplicate depends on
    // this, as it hands out names in that order.
    QList<int> Selected() const
    {
        QList<int> indices;
        for (int i = 0; i < Components.size(); ++i) {
            if (Selection.contains(Components.at(i).Name))
                indices.append(i);
        }
        return indices;
    }
};

// Text is what the undo action shows after "Undo". The snapshots carry the selection as well, so
// undoing a step is expected to bring back what was selected before it.
struct ModelStep
{
    QString Text;
    ModelForm Before;
    ModelForm After;
};

// Comparing text instead of the lists makes a failed QCOMPARE print both forms in readable form.
// The order of the components is part of the text, so a wrong stacking order fails too.
QString Describe(const QList<ModelComponent> &components)
{
    QStringList parts;
    for (const ModelComponent &c : components) {
        parts << QStringLiteral("%1(%2,%3 %4x%5)")
                     .arg(c.Name)
                     .arg(c.Bounds.x())
                     .arg(c.Bounds.y())
                     .arg(c.Bounds.width())
                     .arg(c.Bounds.height());
    }
    return parts.join(u' ');
}

QList<ModelComponent> Actual(const DesignSurface &form)
{
    QList<ModelComponent> components;
    for (QWidget *component : form.Components())
        components.append({component->objectName(), component->geometry()});
    return components;
}

// Sorted, because the tests compare which components are selected and not the order they were
// selected in.
QStringList SortedNames(const QList<QWidget *> &components)
{
    QStringList names;
    for (QWidget *component : components)
        names << component->objectName();
    names.sort();
    return names;
}

// Whether a press at `point` would land on a handle of the only selected component, where it
// starts a resize rather than selecting or moving.
bool NearHandle(const ModelForm &model, QPoint point)
{
    // Handles count here for a single selected component; with none or several selected, a press
    // selects or moves.
    if (model.Selection.size() != 1)
        return false;
    const QRect r = model.Components.at(model.IndexOf(model.Selection.first())).Bounds;
    // QRect's right and bottom are the last pixels inside, so at x = 64 with width 96 the right
    // handles are centred on 159, not 160.
    const QList<QPoint> handles = {
        r.topLeft(),     {r.center().x(), r.top()},    r.topRight(),   {r.right(), r.center().y()},
        r.bottomRight(), {r.center().x(), r.bottom()}, r.bottomLeft(), {r.left(), r.center().y()}};
    for (const QPoint &h : handles) {
        // A handle reaches 4 pixels each way from its middle. On a small component that covers the
        // centre too: at 64,64 with 8x8 the centre is 67,67 and the top handle 67,64, three pixels
        // away. That is why the random test asks before it clicks a centre.
        if (std::abs(h.x() - point.x()) <= 4 && std::abs(h.y() - point.y()) <= 4)
            return true;
    }
    return false;
}

// A component that takes the size its Side says, whatever place it was given.
class TSquare : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Side READ Side WRITE SetSide)
public:
    using QWidget::QWidget;
    int Side() const { return width(); }
    // Side has no field of its own: it is the width, and setting it changes both dimensions. A
    // square given 8x8 in a form file becomes 16x16 once its Side of 16 is applied.
    void SetSide(int side) { resize(side, side); }
};

// Builds the text of a form file by hand, independent of the designer's writer. The width and
// height come from `places` and the Side from `side`, and the two may disagree, which lets a test
// check that the size taken in the end is the one used. Names count up from Square1.
QByteArray SquaresForm(const QList<QRect> &places, int side)
{
    QJsonArray components;
    for (const QRect &place : places)
        components.append(
            QJsonObject{{"class", "TSquare"},
                        {"name", QStringLiteral("Square%1").arg(components.size() + 1)},
                        {"left", place.left()},
                        {"top", place.top()},
                        {"width", place.width()},
                        {"height", place.height()},
                        {"properties", QJsonObject{{"Side", side}}}});
    return QJsonDocument(QJsonObject{{"format", "ovolan-form"},
                                     {"version", 1},
                                     {"form", QJsonObject{{"name", "Form1"}}},
                                     {"components", components}})
        .toJson();
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around each row of data, and a slot ending
// in _data supplies the rows for the slot of the same name. The packages and the temporary
// directory last for the whole run, while each test that needs a main window makes its own with
// NewWindow.
class TestFormUndo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void randomEditsUndoAndRedoAgainstAModel_data();
    void randomEditsUndoAndRedoAgainstAModel();
    void deleteThenUndoGivesBackTheKeyboardByteForByte();
    void keysEditorRunIsOneStepEvenWithNoChange();
    void modifiedMarkFollowsTheSavedStep();
    void eachHandleResizesOnTheGrid_data();
    void eachHandleResizesOnTheGrid();
    void heldArrowKeyIsOneStep_data();
    void heldArrowKeyIsOneStep();
    void rubberBandAndSelectAllSelect();
    void alignLinesUpWithTheFirstSelected_data();
    void alignLinesUpWithTheFirstSelected();
    void pasteIntoAnotherFormKeepsTheKeys();
    void badClipboardIsReportedAndPastesNothing_data();
    void badClipboardIsReportedAndPastesNothing();
    void pasteMovesOffBySizesTheComponentsTake_data();
    void pasteMovesOffBySizesTheComponentsTake();
    void shownFormPaintsAfterAPaste_data();
    void shownFormPaintsAfterAPaste();
    void statusBarShowsTheSelection();
    void historyKeepsTheNewestStepsWithinItsBounds_data();
    void historyKeepsTheNewestStepsWithinItsBounds();
    void stepThatMakesComponentsCostsAsTheirDeletion_data();
    void stepThatMakesComponentsCostsAsTheirDeletion();
    void componentsWrittenTogetherAreWrittenAsEachAlone();

private:
    MainWindow &NewWindow();

    // Declared before FWindow, so it is destroyed after it, and a window still open at the end
    // does not outlive the packages.
    PackageManager FPackages;
    // The window of the running test, null until NewWindow is called and again after cleanup. Form
    // and component pointers taken from it must not be kept past the test.
    std::unique_ptr<MainWindow> FWindow;
    QTemporaryDir FTemp;
    QSize FPlacedSize;
};

void TestFormUndo::initTestCase()
{
    QVERIFY(FTemp.isValid());
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Errors().isEmpty(), qPrintable(FPackages.Errors().join('\n')));
    // Makes TSquare known to the designer's registry by name. Without this the form text from
    // SquaresForm names an unknown class, and the lookup with FindClass has nothing to find.
    RegisterComponents(QStringLiteral("Tests"), {ComponentClass<TSquare>()});
    // A placed keyboard takes the size an empty one asks for.
    FPlacedSize = TOvolan().sizeHint();
    QVERIFY(FPlacedSize.isValid() && !FPlacedSize.isEmpty());
}

// The application object and its list of messages are shared by all the tests, so the list is
// emptied here to let each test judge only what it caused itself.
void TestFormUndo::init()
{
    Application()->ClearExceptionMessages();
}

void TestFormUndo::cleanup()
{
    // An answer queued with AnswerModal that no window ever used means the test did not open what
    // it expected, and it fails here even if its own checks passed.
    QVERIFY2(AllModalsAnswered(), "an expected window never opened");
    ClearPendingModals();
    FWindow.reset();
}

MainWindow &TestFormUndo::NewWindow()
{
    // The new window is built before the one held earlier, if any, is destroyed. A second call in
    // the same test leaves references from the first one dangling.
    FWindow = std::make_unique<MainWindow>();
    FWindow->resize(1000, 700);
    FWindow->show();
    FWindow->activateWindow();
    // A warning and not QVERIFY, because that macro returns without a value and this function has
    // to return a reference.
    if (!QTest::qWaitForWindowActive(FWindow.get()))
        qWarning("the main window did not become active");
    // Press sends its keys to the focused widget, so a test starts with the focus on the form and
    // not on a field of the inspector.
    FWindow->Form()->setFocus();
    return *FWindow;
}

void TestFormUndo::randomEditsUndoAndRedoAgainstAModel_data()
{
    // The seed fixes the whole sequence of edits, so a failure can be repeated. Adding, removing
    // or reordering a draw in the test changes every draw after it, and each seed then stands for
    // another sequence.
    QTest::addColumn<quint32>("seed");
    QTest::newRow("seed 1") << 1u;
    QTest::newRow("seed 20261222") << 20261222u;
    QTest::newRow("seed 777") << 777u;
}

// Does each edit twice, once through the window with mouse and keys and once on a plain model, and
// compares the two after it. The model keeps its own list of steps, so the undo history, the texts
// of the undo action, the selection and the modified mark are checked against something that
// shares no code with the designer.
void TestFormUndo::randomEditsUndoAndRedoAgainstAModel()
{
    QFETCH(quint32, seed);
    QRandomGenerator random(seed);
    MainWindow &window = NewWindow();
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    DesignSurface *form = window.Form();
    form->setFocus();
    const QByteArray start = FormToJson(*form);

    ModelForm model;
    model.Components = Actual(*form);
    QList<ModelStep> steps;
    // The number of steps now applied. steps[done - 1] is the one undo takes back and steps[done]
    // the one redo brings back, if there is one.
    int done = 0;
    // The value of `done` at which the form equals what was opened or last saved, starting at 0
    // for the opened file; -1 once no undo or redo can reach that state.
    int clean = 0;
    QStringList log;

    // Records an edit in the model. One that changes no component, such as an arrow key with
    // nothing selected, adds no step but can still change the selection.
    auto push = [&](const QString &text, const ModelForm &before, const ModelForm &after) {
        if (before.Components == after.Components) {
            model = after;
            return;
        }
        // A new step after an undo throws away the steps that could have been redone.
        steps.erase(steps.begin() + done, steps.end());
        steps.append({text, before, after});
        ++done;
        // Saved at 3, undone to 1 and edited, `done` becomes 2 and the saved state lay among the
        // steps just dropped. Equality counts too: saved at 2 and undone to 1, the new second step
        // is not the one that was saved. Saved at 1, it stays within reach.
        if (clean >= done)
            clean = -1;
        model = after;
    };
    // The checking macros return from this lambda only, so the loop asks currentTestFailed after
    // each call and stops there, before a wrong state causes further failures. The log in the
    // message lists the edits that led to it.
    auto check = [&]() {
        const QString where = QStringLiteral("seed %1 after: %2").arg(seed).arg(log.join(", "));
        QCOMPARE(Describe(Actual(*form)), Describe(model.Components));
        QStringList selection = model.Selection;
        selection.sort();
        QVERIFY2(SortedNames(form->Selection()) == selection,
                 qPrintable(where + QStringLiteral(": selected ") +
                            SortedNames(form->Selection()).join(u' ') +
                            QStringLiteral(", expected ") + selection.join(u' ')));
        // Both the form and the window title must show the mark exactly when the history stands
        // away from the saved step.
        QVERIFY2(form->IsModified() == (done != clean), qPrintable(where));
        QVERIFY2(window.isWindowModified() == (done != clean), qPrintable(where));
        QAction *undo = ActionOf(window, "UndoAction");
        QVERIFY2(undo->isEnabled() == (done > 0), qPrintable(where));
        if (done > 0)
            QVERIFY2(undo->text() == tr("&Undo %1").arg(steps.at(done - 1).Text),
                     qPrintable(where + QStringLiteral(": ") + undo->text()));
        QVERIFY(Application()->GetExceptionMessages().isEmpty());
    };

    for (int round = 0; round < 60; ++round) {
        const ModelForm before = model;
        ModelForm after = model;
        // Ten kinds of edit, of which 9 does nothing. Width with an empty selection also ends in
        // the last branch, which skips the check and the undo turn. An empty form turns whatever
        // was drawn into a placement.
        const int op = random.bounded(10);
        const bool any = !model.Components.isEmpty();
        // A random grid cell plus an offset of 0 to 7 inside it, so the clicks also fall between
        // grid points. The largest x is 59 * 8 + 7 = 479 and the largest y 49 * 8 + 7 = 399.
        const QPoint point(random.bounded(60) * 8 + random.bounded(8),
                           random.bounded(50) * 8 + random.bounded(8));
        if (op == 0 || !any) {
            log << QStringLiteral("place at %1,%2").arg(point.x()).arg(point.y());
            PlaceAt(window, point);
            after.Components.append(
                {after.FreeName(),
                 QRect(QPoint(point.x() / 8 * 8, point.y() / 8 * 8), FPlacedSize)});
            after.Selection = {after.Components.last().Name};
            push(QStringLiteral("Place TOvolan"), before, after);
        } else if (op == 1) {
            // Click or Ctrl+click a component's centre: selection only, no step.
            const int index = random.bounded(int(model.Components.size()));
            const QPoint centre = model.Components.at(index).Bounds.center();
            // Another component may cover the chosen one's centre, so the click counts for the
            // topmost there. The result is not -1, since the chosen component contains its own
            // centre.
            const int top = model.TopAt(centre);
            if (NearHandle(model, centre))
                continue;
            const bool ctrl = random.bounded(2);
            log << QStringLiteral("%1click %2")
                       .arg(ctrl ? "ctrl+" : "", model.Components.at(top).Name);
            QTest::mouseClick(form, Qt::LeftButton, ctrl ? Qt::ControlModifier : Qt::NoModifier,
                              centre);
            const QString name = model.Components.at(top).Name;
            // Goes straight into the model and not through push, as selecting makes no step. A
            // plain click selects one component alone; with Ctrl it switches that one and leaves
            // the others.
            if (!ctrl)
                model.Selection = {name};
            else if (model.Selection.contains(name))
                model.Selection.removeAll(name);
            else
                model.Selection.append(name);
        } else if (op == 2) {
            // Drag a component's centre by a whole number of grid steps, give or take a bit.
            const int index = random.bounded(int(model.Components.size()));
            const QPoint centre = model.Components.at(index).Bounds.center();
            if (NearHandle(model, centre))
                continue;
            // The upper bound of bounded is exclusive, so this gives -4 to 4 grid steps on each
            // axis.
            const QPoint steps8(random.bounded(-4, 5), random.bounded(-4, 5));
            // At most 3 pixels either way, less than half a grid step, so it must round off: a
            // drag of 16 + 3 = 19 pixels still moves by 16. With zero steps the component has to
            // stay where it is and no step is made.
            const QPoint jitter(random.bounded(-3, 4), random.bounded(-3, 4));
            const QString name = model.Components.at(model.TopAt(centre)).Name;
            log << QStringLiteral("drag %1 by %2,%3").arg(name).arg(steps8.x()).arg(steps8.y());
            Drag(form, centre, centre + steps8 * 8 + jitter);
            // Pressing on an unselected component selects it alone and moves just that one;
            // pressing on a selected one moves the whole selection.
            if (!after.Selection.contains(name))
                after.Selection = {name};
            for (int i : after.Selected())
                after.Components[i].Bounds.translate(steps8 * 8);
            push(QStringLiteral("Move"), before, after);
        } else if (op == 3 || op == 4) {
            const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down};
            const QPoint directions[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            const int k = random.bounded(4);
            const bool ctrl = random.bounded(2);
            const bool shift = op == 4;
            log << QStringLiteral("%1%2arrow %3")
                       .arg(shift ? "shift+" : "", ctrl ? "ctrl+" : "")
                       .arg(k);
            Qt::KeyboardModifiers modifiers;
            if (ctrl)
                modifiers |= Qt::ControlModifier;
            if (shift)
                modifiers |= Qt::ShiftModifier;
            form->setFocus();
            QTest::keyClick(form, keys[k], modifiers);
            // Plain arrows go by one grid step of 8 pixels, and Ctrl makes that a single pixel,
            // which takes components off the grid for the edits that follow.
            const QPoint d = directions[k] * (ctrl ? 1 : 8);
            for (int i : after.Selected()) {
                QRect &r = after.Components[i].Bounds;
                // Sizes stop at 8 pixels. Shift+Left at width 12 gives 8, not 4, and at width 8 it
                // changes nothing and so makes no step.
                if (shift)
                    r.setSize(
                        QSize(std::max(8, r.width() + d.x()), std::max(8, r.height() + d.y())));
                else
                    r.translate(d);
            }
            push(shift ? QStringLiteral("Resize") : QStringLiteral("Move"), before, after);
        } else if (op == 5) {
            log << QStringLiteral("delete");
            form->setFocus();
            QTest::keyClick(form, Qt::Key_Delete);
            // Runs backwards so that removing an entry does not shift those still to be looked at.
            for (int i = int(after.Components.size()) - 1; i >= 0; --i) {
                if (after.Selection.contains(after.Components.at(i).Name))
                    after.Components.removeAt(i);
            }
            after.Selection.clear();
            push(QStringLiteral("Delete"), before, after);
        } else if (op == 6) {
            log << QStringLiteral("duplicate");
            Press(window, Qt::Key_D, Qt::ControlModifier);
            const QList<int> selected = after.Selected();
            int offset = 0;
            // A copy hides a component when it has exactly its place and size; merely overlapping
            // does not count. One offset serves all the copies, so it must suit each of them and
            // they keep their places relative to one another.
            auto hides = [&] {
                for (int i : selected) {
                    const QRect moved = before.Components.at(i).Bounds.translated(offset, offset);
                    for (const ModelComponent &c : before.Components) {
                        if (c.Bounds == moved)
                            return true;
                    }
                }
                return false;
            };
            // At offset 0 a copy lies on its own original, so copies move by at least 8. If an
            // earlier duplicate of the same size already lies 8 further on, the offset becomes 16.
            // With nothing selected it stays 0.
            while (hides())
                offset += 8;
            after.Selection.clear();
            for (int i : selected) {
                // The name is looked for in `after`, which already holds the copies made so far,
                // so two copies do not get the same one.
                const QString name = after.FreeName();
                after.Components.append(
                    {name, before.Components.at(i).Bounds.translated(offset, offset)});
                after.Selection.append(name);
            }
            if (selected.isEmpty())
                after.Selection = before.Selection;
            push(QStringLiteral("Duplicate"), before, after);
        } else if (op == 7 && !model.Selection.isEmpty()) {
            // Multiples of 4 from 8 to 164, so about half the widths are off the 8-pixel grid: a
            // typed width must be taken as it is, for every selected component.
            const int width = 8 + random.bounded(40) * 4;
            log << QStringLiteral("width %1").arg(width);
            TypeProperty(window, QStringLiteral("Width"), QString::number(width));
            for (int i : after.Selected())
                after.Components[i].Bounds.setWidth(width);
            push(QStringLiteral("Set Width"), before, after);
            // Gives the focus back to the form. A line edit handles the undo key itself, so an
            // undo pressed while it has the focus would not reach the form's history.
            form->setFocus();
        } else if (op == 8) {
            log << QStringLiteral("save");
            QVERIFY(window.SaveFile(FTemp.filePath(QStringLiteral("random.json"))));
            // Saving makes the present step the clean one, wherever in the history it lies.
            clean = done;
        } else {
            continue;
        }
        check();
        if (QTest::currentTestFailed())
            return;

        // One round in four tries an undo and one in four a redo. Undos mixed in with the edits
        // are what makes later edits drop steps and lose the saved state.
        const int turn = random.bounded(4);
        if (turn == 0 && done > 0) {
            log << QStringLiteral("undo");
            PressSequence(window, QKeySequence::Undo);
            // With three steps done, this lowers `done` to 2 and takes the form before steps[2].
            // Redo is the mirror image: it reads steps[done].After and then raises `done`.
            model = steps.at(--done).Before;
        } else if (turn == 1 && done < steps.size()) {
            log << QStringLiteral("redo");
            PressSequence(window, QKeySequence::Redo);
            model = steps.at(done++).After;
        } else {
            continue;
        }
        check();
        if (QTest::currentTestFailed())
            return;
    }

    // The whole history, back and forth, gives the same bytes as the form had.
    const QByteArray last = FormToJson(*form);
    // Undone to the bottom, the form must write the same bytes as when it was opened, which covers
    // the keys and properties the model does not hold.
    while (form->UndoStack()->canUndo())
        ActionOf(window, "UndoAction")->trigger();
    QCOMPARE(FormToJson(*form), start);
    while (form->UndoStack()->canRedo())
        ActionOf(window, "RedoAction")->trigger();
    model = steps.isEmpty() ? model : steps.last().After;
    QCOMPARE(Describe(Actual(*form)), Describe(model.Components));
    // `last` was taken at the present step. If that was not the newest, the redos above went past
    // it and the bytes cannot be compared.
    if (done == steps.size())
        QCOMPARE(FormToJson(*form), last);
}

void TestFormUndo::deleteThenUndoGivesBackTheKeyboardByteForByte()
{
    MainWindow &window = NewWindow();
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    DesignSurface *form = window.Form();
    const QString original = FTemp.filePath(QStringLiteral("original.json"));
    // Saved first, so that the later comparison is between two files by the same writer and not
    // with the layout of the example file. Saving also sets the clean step, to which the undo must
    // return.
    QVERIFY(window.SaveFile(original));
    QWidget *keyboard = form->FindComponent(QStringLiteral("Ovolan1"));
    QVERIFY(keyboard);
    const int keys = qobject_cast<TOvolan *>(keyboard)->GetKeys()->GetCount();
    // Guards the test itself: a keyboard with few or no keys would come back equal too easily.
    QVERIFY(keys > 50);

    QTest::mouseClick(form, Qt::LeftButton, {}, keyboard->geometry().center());
    QTest::keyClick(form, Qt::Key_Delete);
    QVERIFY(!form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(window.isWindowModified());

    PressSequence(window, QKeySequence::Undo);
    // Looked up again by name, as the widget that was there before the deletion may not be the one
    // that comes back.
    auto *back = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(back);
    QCOMPARE(back->GetKeys()->GetCount(), keys);
    // It comes back selected, with the inspector on it, and the form as it was saved.
    QCOMPARE(form->Selection(), QList<QWidget *>({back}));
    QVERIFY(window.Inspector->PropertyNames().contains(QStringLiteral("Keys")));
    QVERIFY(!window.isWindowModified());
    const QString undone = FTemp.filePath(QStringLiteral("undone.json"));
    QVERIFY(window.SaveFile(undone));
    QCOMPARE(ReadBytes(undone), ReadBytes(original));

    // Redo (Ctrl+Y too) deletes it again, and the inspector lets go of it.
    Press(window, Qt::Key_Y, Qt::ControlModifier);
    QVERIFY(!form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(form->Selection().isEmpty());
    QVERIFY(!window.Inspector->PropertyNames().contains(QStringLiteral("Keys")));
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestFormUndo::keysEditorRunIsOneStepEvenWithNoChange()
{
    MainWindow &window = NewWindow();
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    DesignSurface *form = window.Form();
    auto *keyboard = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(keyboard);
    const QJsonArray before = KeysToJson(*keyboard->GetKeys());
    QTest::mouseClick(form, Qt::LeftButton, {}, keyboard->geometry().center());
    // Finds the button anew for each use, since the inspector may have rebuilt its cells in
    // between. It gives null when the inspector shows no Keys property.
    auto ellipsis = [&] {
        QWidget *cell = window.Inspector->ValueWidget(QStringLiteral("Keys"));
        return cell ? cell->findChild<QToolButton *>(QStringLiteral("KeysButton")) : nullptr;
    };
    QVERIFY(ellipsis());

    // Two new keys in one run of the editor are one step.
    AnswerModal([](QWidget *layout) {
        // The answer is queued before the click on the button, because that click does not return
        // until the modal window has closed.
        ClickButton(layout, QStringLiteral("NewKeyBtn"));
        ClickButton(layout, QStringLiteral("NewKeyBtn"));
        ClickButton(layout, QStringLiteral("CloseBtn"));
    });
    QTest::mouseClick(ellipsis(), Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    QCOMPARE(keyboard->GetKeys()->GetCount(), before.size() + 2);
    QCOMPARE(ActionOf(window, "UndoAction")->text(), tr("&Undo Edit Keys"));
    // Two keys were added, yet the history holds one step: the editor's whole run counts, not each
    // change in it.
    QCOMPARE(form->UndoStack()->count(), 1);
    Reactivate(window);
    PressSequence(window, QKeySequence::Undo);
    // The undo may have replaced the widget, so the earlier pointer is not used again.
    keyboard = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(keyboard);
    QCOMPARE(KeysToJson(*keyboard->GetKeys()), before);
    QVERIFY(!window.isWindowModified());

    // Closing with no change still marks the form, as before there was undo, and undo takes
    // back the mark.
    AnswerModal([](QWidget *layout) { ClickButton(layout, QStringLiteral("CloseBtn")); });
    QTest::mouseClick(ellipsis(), Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    QVERIFY(window.isWindowModified());
    Reactivate(window);
    PressSequence(window, QKeySequence::Undo);
    QVERIFY(!window.isWindowModified());
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestFormUndo::modifiedMarkFollowsTheSavedStep()
{
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    PlaceAt(window, {16, 16});
    PlaceAt(window, {16, 300});
    QVERIFY(window.isWindowModified());
    // Saved with two steps done. One undo leaves the saved state and one redo returns to it, so
    // the mark goes on and off with the position in the history.
    QVERIFY(window.SaveFile(FTemp.filePath(QStringLiteral("mark.json"))));
    QVERIFY(!window.isWindowModified());
    PressSequence(window, QKeySequence::Undo);
    QVERIFY(window.isWindowModified());
    QCOMPARE(form->Components().size(), 1);
    PressSequence(window, QKeySequence::Redo);
    QVERIFY(!window.isWindowModified());
    // A new step after an undo past the saved one leaves the saved state out of reach.
    PressSequence(window, QKeySequence::Undo);
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Right);
    QVERIFY(window.isWindowModified());
    QVERIFY(!form->UndoStack()->canRedo());
    // Back at one step done, the saved second step has been replaced by the key's move, so the
    // form stays marked.
    PressSequence(window, QKeySequence::Undo);
    QVERIFY(window.isWindowModified());
}

void TestFormUndo::eachHandleResizesOnTheGrid_data()
{
    // Handles are numbered clockwise from the top left corner, 0 to 7, matching the list of points
    // in the test.
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QRect>("expected");
    // The component lies at 64,64 with 96x48, so its right edge is at 160, its bottom at 112.
    // Dragged edges land on the 8-pixel grid: 64+13 = 77 rounds to 80, 64-11 = 53 to 56.
    QTest::newRow("top left") << 0 << QPoint(13, -11) << QRect(80, 56, 80, 56);
    // A handle in the middle of an edge follows one axis: the 13 pixels sideways are ignored here,
    // and the top goes to 56, adding 8 to the height.
    QTest::newRow("top") << 1 << QPoint(13, -11) << QRect(64, 56, 96, 56);
    QTest::newRow("top right") << 2 << QPoint(13, -11) << QRect(64, 56, 112, 56);
    // 160 - 21 = 139 rounds to 136, so the width is 136 - 64 = 72. In the bottom rows 112 + 30 =
    // 142 rounds to 144, a height of 80.
    QTest::newRow("right") << 3 << QPoint(-21, 30) << QRect(64, 64, 72, 48);
    QTest::newRow("bottom right") << 4 << QPoint(-21, 30) << QRect(64, 64, 72, 80);
    QTest::newRow("bottom") << 5 << QPoint(-21, 30) << QRect(64, 64, 96, 80);
    QTest::newRow("bottom left") << 6 << QPoint(-21, 30) << QRect(40, 64, 120, 80);
    QTest::newRow("left") << 7 << QPoint(-21, 30) << QRect(40, 64, 120, 48);
    // Past the opposite edge the size stops at one grid step.
    QTest::newRow("right past left") << 3 << QPoint(-300, 0) << QRect(64, 64, 8, 48);
    // The opposite corner at 160,112 stays put, so the dragged corner stops 8 pixels short of it
    // at 152,104.
    QTest::newRow("top left past bottom right") << 0 << QPoint(300, 300) << QRect(152, 104, 8, 8);
}

void TestFormUndo::eachHandleResizesOnTheGrid()
{
    QFETCH(int, handle);
    QFETCH(QPoint, drag);
    QFETCH(QRect, expected);
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    const QRect start(64, 64, 96, 48);
    PlaceSized(window, start);
    QWidget *component = form->Selection().value(0);
    QVERIFY(component);
    QCOMPARE(component->geometry(), start);

    const QList<QPoint> handles = {start.topLeft(),     {start.center().x(), start.top()},
                                   start.topRight(),    {start.right(), start.center().y()},
                                   start.bottomRight(), {start.center().x(), start.bottom()},
                                   start.bottomLeft(),  {start.left(), start.center().y()}};
    const QPoint from = handles.at(handle);
    Drag(form, from, from + drag);
    QCOMPARE(component->geometry(), expected);
    QCOMPARE(form->Selection(), QList<QWidget *>({component}));
    QCOMPARE(ActionOf(window, "UndoAction")->text(), tr("&Undo Resize"));
    PressSequence(window, QKeySequence::Undo);
    // The same pointer is used after the undo: a resize is taken back on the widget itself and
    // does not replace it.
    QCOMPARE(component->geometry(), start);
}

void TestFormUndo::heldArrowKeyIsOneStep_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QRect>("moved");
    // Each word is a key press: "+" ends a repeat of a held key, "shift-" holds Shift with it.
    // The component starts at 64,64 with 96x48; a step is one grid step, 8 pixels.
    QTest::newRow("one press") << "right" << 1 << QRect(72, 64, 96, 48);
    // Four presses of 8 pixels move from 64 to 96, and the three marked as repeats join the first
    // one's step.
    QTest::newRow("held") << "right right+ right+ right+" << 1 << QRect(96, 64, 96, 48);
    QTest::newRow("pressed twice") << "right right" << 2 << QRect(80, 64, 96, 48);
    QTest::newRow("held twice") << "down down+ down down+" << 2 << QRect(64, 96, 96, 48);
    // A press that is not a repeat starts a new step, here with another key.
    QTest::newRow("held, then another") << "right right+ down down+" << 2 << QRect(80, 80, 96, 48);
    QTest::newRow("Shift joins a held key")
        << "right right+ shift-right+ shift-right+" << 2 << QRect(80, 64, 112, 48);
    QTest::newRow("held Shift sizes")
        << "shift-down shift-down+ shift-down+" << 1 << QRect(64, 64, 96, 72);
}

void TestFormUndo::heldArrowKeyIsOneStep()
{
    QFETCH(QString, keys);
    QFETCH(int, steps);
    QFETCH(QRect, moved);
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    const QRect start(64, 64, 96, 48);
    PlaceSized(window, start);
    QWidget *component = form->Selection().value(0);
    QVERIFY(component);
    QCOMPARE(component->geometry(), start);
    form->setFocus();
    // Counted after PlaceSized, whose own steps must stay out of the sum and must not be undone
    // below.
    const int before = form->UndoStack()->count();

    // Used to turn the words into keys. A word that is not in the table fails the test instead of
    // being sent as no key at all.
    const QHash<QString, Qt::Key> arrows = {{"left", Qt::Key_Left},
                                            {"right", Qt::Key_Right},
                                            {"up", Qt::Key_Up},
                                            {"down", Qt::Key_Down}};
    for (QString word : keys.split(QLatin1Char(' '))) {
        const bool repeat = word.endsWith(QLatin1Char('+'));
        word.remove(QLatin1Char('+'));
        const bool shift = word.startsWith(QLatin1String("shift-"));
        word.remove(QLatin1String("shift-"));
        QVERIFY2(arrows.contains(word), qPrintable(word));
        // As the platform sends a held key: presses marked as repeats, one release at the end.
        QKeyEvent press(QEvent::KeyPress, arrows.value(word),
                        shift ? Qt::ShiftModifier : Qt::NoModifier, QString(), repeat);
        // Built and sent by hand because QTest::keyClick has no way to mark a press as a repeat,
        // and that mark is what separates a held key from one pressed again.
        QApplication::sendEvent(QApplication::focusWidget(), &press);
    }
    QCOMPARE(component->geometry(), moved);
    QCOMPARE(form->UndoStack()->count() - before, steps);
    for (int i = 0; i < steps; ++i)
        PressSequence(window, QKeySequence::Undo);
    QCOMPARE(component->geometry(), start);
    for (int i = 0; i < steps; ++i)
        PressSequence(window, QKeySequence::Redo);
    QCOMPARE(component->geometry(), moved);
}

void TestFormUndo::rubberBandAndSelectAllSelect()
{
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    PlaceAt(window, {16, 16});
    PlaceAt(window, {16, 200});
    PlaceAt(window, {400, 16});
    const QList<QWidget *> all = form->Components();
    QCOMPARE(all.size(), 3);
    const QRect a = all.at(0)->geometry();
    const QRect b = all.at(1)->geometry();
    // The third component starts at x = 400, so the band, which begins 4 pixels right of the
    // first, stays clear of it.
    QVERIFY(a.right() < 396 && b.right() < 396);

    // From empty form at the right of the first two, leftwards over both of them.
    const QPoint from(a.right() + 4, a.top() - 4);
    QVERIFY(!form->ComponentAt(from));
    const int steps = form->UndoStack()->count();
    // The band ends at the centres, so it covers just a part of each component: touching one is
    // enough to take it. It makes no undo step.
    Drag(form, from, QPoint(a.center().x(), b.center().y()));
    QCOMPARE(SortedNames(form->Selection()), QStringList({"Ovolan1", "Ovolan2"}));
    QCOMPARE(form->UndoStack()->count(), steps);

    // Ctrl adds what the band takes to the selection.
    QTest::mouseClick(form, Qt::LeftButton, {}, all.at(2)->geometry().center());
    Drag(form, from, QPoint(a.center().x(), a.center().y()), Qt::ControlModifier);
    QCOMPARE(SortedNames(form->Selection()), QStringList({"Ovolan1", "Ovolan3"}));

    // A click on the empty form selects nothing; Ctrl+A everything.
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(600, 450));
    QVERIFY(form->Selection().isEmpty());
    PressSequence(window, QKeySequence::SelectAll);
    QCOMPARE(SortedNames(form->Selection()), QStringList({"Ovolan1", "Ovolan2", "Ovolan3"}));
}

void TestFormUndo::alignLinesUpWithTheFirstSelected_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QRect>("second");
    QTest::addColumn<QRect>("third");
    // The first selected lies at 40,40 with 80x40; the others at 200,96 80x40 and 16,304 48x24.
    QTest::newRow("left") << "AlignLeftAction" << QRect(40, 96, 80, 40) << QRect(40, 304, 48, 24);
    // The first one's right edge is at 40 + 80 = 120, so the third, 48 wide, goes to 120 - 48 =
    // 72. For the bottom, 80 - 24 = 56.
    QTest::newRow("right") << "AlignRightAction" << QRect(40, 96, 80, 40) << QRect(72, 304, 48, 24);
    QTest::newRow("top") << "AlignTopAction" << QRect(200, 40, 80, 40) << QRect(16, 40, 48, 24);
    QTest::newRow("bottom") << "AlignBottomAction" << QRect(200, 40, 80, 40)
                            << QRect(16, 56, 48, 24);
    // The first one's centre is at x = 80, and half the third's width is 24, which gives 56.
    // Vertically the centre is at 60, and 60 - 12 = 48.
    QTest::newRow("horizontal centres")
        << "AlignHCentreAction" << QRect(40, 96, 80, 40) << QRect(56, 304, 48, 24);
    QTest::newRow("vertical centres")
        << "AlignVCentreAction" << QRect(200, 40, 80, 40) << QRect(16, 48, 48, 24);
    QTest::newRow("same width") << "SameWidthAction" << QRect(200, 96, 80, 40)
                                << QRect(16, 304, 80, 24);
    QTest::newRow("same height") << "SameHeightAction" << QRect(200, 96, 80, 40)
                                 << QRect(16, 304, 48, 40);
}

void TestFormUndo::alignLinesUpWithTheFirstSelected()
{
    QFETCH(QString, action);
    QFETCH(QRect, second);
    QFETCH(QRect, third);
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    const QList<QRect> places = {{40, 40, 80, 40}, {200, 96, 80, 40}, {16, 304, 48, 24}};
    for (const QRect &r : places)
        PlaceSized(window, r);
    const QList<QWidget *> c = form->Components();
    // The plain click makes the first component the reference and the Ctrl+clicks add the others
    // after it. With one selected there is nothing to line up, so the action must be disabled.
    QTest::mouseClick(form, Qt::LeftButton, {}, c.at(0)->geometry().center());
    QVERIFY(!ActionOf(window, action.toLatin1())->isEnabled());
    QTest::mouseClick(form, Qt::LeftButton, Qt::ControlModifier, c.at(1)->geometry().center());
    QTest::mouseClick(form, Qt::LeftButton, Qt::ControlModifier, c.at(2)->geometry().center());
    QVERIFY(ActionOf(window, action.toLatin1())->isEnabled());

    ActionOf(window, action.toLatin1())->trigger();
    QCOMPARE(c.at(0)->geometry(), places.at(0));
    QCOMPARE(c.at(1)->geometry(), second);
    QCOMPARE(c.at(2)->geometry(), third);
    // One step puts them all back.
    PressSequence(window, QKeySequence::Undo);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(c.at(i)->geometry(), places.at(i));
}

void TestFormUndo::pasteIntoAnotherFormKeepsTheKeys()
{
    MainWindow &window = NewWindow();
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    QWidget *keyboard = window.Form()->FindComponent(QStringLiteral("Ovolan1"));
    QVERIFY(keyboard);
    const QRect bounds = keyboard->geometry();
    const QJsonArray keys = KeysToJson(*qobject_cast<TOvolan *>(keyboard)->GetKeys());
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, bounds.center());
    PressSequence(window, QKeySequence::Copy);
    // The clipboard holds the components as text in the form file's own format, which is what lets
    // them travel between forms.
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("\"ovolan-form\"")));

    QVERIFY(window.NewForm());
    // Fetched again after NewForm, so that what follows works on the window's present form and not
    // on a pointer to the earlier one.
    DesignSurface *other = window.Form();
    QVERIFY(other->Components().isEmpty());
    other->setFocus();
    PressSequence(window, QKeySequence::Paste);
    auto *pasted = qobject_cast<TOvolan *>(other->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(pasted);
    // The new form is empty, so nothing is hidden and no name is taken: the first paste keeps both
    // place and name.
    QCOMPARE(pasted->geometry(), bounds);
    QCOMPARE(KeysToJson(*pasted->GetKeys()), keys);
    QCOMPARE(other->Selection(), QList<QWidget *>({pasted}));

    // Pasted again, it needs a fresh name and moves a step off so as not to hide the first.
    PressSequence(window, QKeySequence::Paste);
    QWidget *second = other->FindComponent(QStringLiteral("Ovolan2"));
    QVERIFY(second);
    QCOMPARE(second->geometry(), bounds.translated(8, 8));
    QCOMPARE(ActionOf(window, "UndoAction")->text(), tr("&Undo Paste"));
    PressSequence(window, QKeySequence::Undo);
    QVERIFY(!other->FindComponent(QStringLiteral("Ovolan2")));

    // Cut takes it off the form and onto the clipboard.
    QTest::mouseClick(other, Qt::LeftButton, {}, bounds.center());
    PressSequence(window, QKeySequence::Cut);
    QVERIFY(other->Components().isEmpty());
    PressSequence(window, QKeySequence::Paste);
    QCOMPARE(
        KeysToJson(
            *qobject_cast<TOvolan *>(other->FindComponent(QStringLiteral("Ovolan1")))->GetKeys()),
        keys);
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestFormUndo::badClipboardIsReportedAndPastesNothing_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("plain text") << QByteArray("hello") << QStringLiteral("clipboard");
    // The first component here is valid. It must not be pasted either, as a paste is taken whole
    // or not at all.
    QTest::newRow("unknown class")
        << QByteArray(R"({"format": "ovolan-form", "version": 1, "form": {"name": "F"},
              "components": [{"class": "TOvolan", "name": "A", "left": 0, "top": 0,
                              "width": 8, "height": 8},
                             {"class": "TNothing", "name": "B", "left": 0, "top": 0,
                              "width": 8, "height": 8}]})")
        << QStringLiteral("TNothing");
    QTest::newRow("bad key")
        << QByteArray(R"({"format": "ovolan-form", "version": 1, "form": {"name": "F"},
              "components": [{"class": "TOvolan", "name": "A", "left": 0, "top": 0,
                              "width": 8, "height": 8,
                              "properties": {"Keys": [{"type": 0, "left": 0, "top": 0, "width": 300, "height": 8}]}}]})")
        << QStringLiteral("width");
}

void TestFormUndo::badClipboardIsReportedAndPastesNothing()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    MainWindow &window = NewWindow();
    PlaceAt(window, {16, 16});
    const QByteArray before = FormToJson(*window.Form());
    const int steps = window.Form()->UndoStack()->count();
    QApplication::clipboard()->setText(QString::fromUtf8(text));
    PressSequence(window, QKeySequence::Paste);
    const QStringList reported = Application()->GetExceptionMessages();
    // Exactly one message, which names the cause. The form's bytes and the number of steps must
    // then be as they were, so a refused paste leaves nothing to undo.
    QCOMPARE(reported.size(), 1);
    QVERIFY2(reported.first().contains(message), qPrintable(reported.first()));
    QCOMPARE(FormToJson(*window.Form()), before);
    QCOMPARE(window.Form()->UndoStack()->count(), steps);
}

void TestFormUndo::pasteMovesOffBySizesTheComponentsTake_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<QPoint>("moved");
    // Given 8 x 8 at (0, 0), the pasted square comes out `side` wide. On the form squares of 16
    // lie at (0, 0) and at (8, 8).
    QTest::newRow("as given: hides none") << 8 << QPoint(0, 0);
    // The size that counts is the one taken after Side is applied. At 0,0 the 16x16 square would
    // match the first, at 8,8 the second, and 16,16 is free. Left at 8x8 it matches neither and
    // may stay, although it overlaps the first.
    QTest::newRow("grown: would hide the one at (0, 0), then the one at (8, 8)")
        << 16 << QPoint(16, 16);
}

void TestFormUndo::pasteMovesOffBySizesTheComponentsTake()
{
    QFETCH(int, side);
    QFETCH(QPoint, moved);
    DesignSurface form;
    for (const QRect &place : {QRect(0, 0, 16, 16), QRect(8, 8, 16, 16)}) {
        QWidget *square = form.CreateComponent(
            *TDesignRegistry::Instance().FindClass(QStringLiteral("TSquare")), place.topLeft());
        // Sets the size through the property, as creating the component gives it a place but not
        // the size wanted here.
        square->setProperty("Side", place.width());
    }
    const QList<QWidget *> pasted = form.Paste(SquaresForm({QRect(0, 0, 8, 8)}, side));
    QCOMPARE(pasted.size(), 1);
    QCOMPARE(pasted.first()->geometry(), QRect(moved, QSize(side, side)));
    // The text calls it Square1, but the two made above hold the first two names, so the paste has
    // to rename it.
    QCOMPARE(pasted.first()->objectName(), QStringLiteral("Square3"));
}

void TestFormUndo::shownFormPaintsAfterAPaste_data()
{
    QTest::addColumn<QByteArray>("clipboard");
    QTest::addColumn<int>("pasted");
    QTest::addColumn<bool>("undoneAndRedone");
    // The squares stand side by side without overlapping, so a click on the second one's centre
    // can reach no other.
    const QByteArray two = SquaresForm({QRect(0, 0, 8, 8), QRect(8, 0, 8, 8)}, 8);
    QTest::newRow("pasted") << two << 2 << false;
    QTest::newRow("pasted, undone and redone") << two << 2 << true;
    QByteArray refused = two;
    // Giving both components the same name makes the whole text invalid.
    refused.replace("Square2", "Square1");
    QTest::newRow("refused: a name twice") << refused << 0 << false;
}

void TestFormUndo::shownFormPaintsAfterAPaste()
{
    QFETCH(QByteArray, clipboard);
    QFETCH(int, pasted);
    QFETCH(bool, undoneAndRedone);
    DesignSurface form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Called directly, Paste throws, while through the window's action the same failure ends up in
    // the application's messages. An exception is accepted just for the row that expects nothing
    // pasted.
    try {
        form.Paste(clipboard);
    } catch (const Exception &e) {
        QVERIFY2(pasted == 0, qPrintable(e.Message()));
    }
    if (undoneAndRedone) {
        form.UndoStack()->undo();
        QVERIFY(form.Components().isEmpty());
        // Made again, as the paste made them.
        form.UndoStack()->redo();
    }
    QCOMPARE(form.Components().size(), pasted);
    // Checked for the refused paste too: updates held back while components are made must be
    // switched on again when the paste ends in an exception.
    QVERIFY(form.updatesEnabled());
    for (QWidget *component : form.Components())
        QVERIFY(component->updatesEnabled() && component->isVisible());
    // The form answers the mouse again: a click beside the components selects none, one on a
    // pasted component selects it.
    QVERIFY(!form.testAttribute(Qt::WA_TransparentForMouseEvents));
    if (pasted > 0) {
        QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(form.width() - 4, form.height() - 4));
        QVERIFY(form.Selection().isEmpty());
        QWidget *second = form.Components().at(1);
        QTest::mouseClick(&form, Qt::LeftButton, {}, second->geometry().center());
        QCOMPARE(form.Selection(), QList<QWidget *>{second});
    }
}

void TestFormUndo::statusBarShowsTheSelection()
{
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    auto *status = window.findChild<QLabel *>(QStringLiteral("SelectionStatus"));
    QVERIFY(status);
    // With nothing selected the label describes the form itself.
    QCOMPARE(status->text(), QStringLiteral("Form1: form  640 × 480"));
    PlaceAt(window, {16, 24});
    const QSize size = FPlacedSize;
    QCOMPARE(
        status->text(),
        QStringLiteral("Ovolan1: TOvolan  16, 24  %1 × %2").arg(size.width()).arg(size.height()));
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(
        status->text(),
        QStringLiteral("Ovolan1: TOvolan  17, 24  %1 × %2").arg(size.width()).arg(size.height()));
    PressSequence(window, QKeySequence::Undo);
    QCOMPARE(
        status->text(),
        QStringLiteral("Ovolan1: TOvolan  16, 24  %1 × %2").arg(size.width()).arg(size.height()));
    PressSequence(window, QKeySequence::Redo);
    QCOMPARE(
        status->text(),
        QStringLiteral("Ovolan1: TOvolan  17, 24  %1 × %2").arg(size.width()).arg(size.height()));
    // Dragged, the component's place shows as it goes, before the button is let go.
    const QPoint centre = form->Components().constFirst()->geometry().center();
    QTest::mousePress(form, Qt::LeftButton, {}, centre);
    // The component was at 17,24 after the Ctrl+arrow. The drag adds whole grid steps to that, 17
    // + 16 = 33 and 24 + 8 = 32, and does not pull it back onto the grid.
    QTest::mouseMove(form, centre + QPoint(16, 8));
    QCOMPARE(
        status->text(),
        QStringLiteral("Ovolan1: TOvolan  33, 32  %1 × %2").arg(size.width()).arg(size.height()));
    QTest::mouseRelease(form, Qt::LeftButton, {}, centre + QPoint(16, 8));
    PressSequence(window, QKeySequence::Undo);
    PlaceAt(window, {16, 300});
    PressSequence(window, QKeySequence::SelectAll);
    QCOMPARE(status->text(), QStringLiteral("2 components selected"));
    // A command moving many components tells their new geometry once, as its step ends.
    QSignalSpy told(form, &DesignSurface::SelectionGeometryChanged);
    form->setFocus();
    QTest::keyClick(form, Qt::Key_Right, Qt::ControlModifier);
    // The undo put the dragged component back at 17, and one pixel more is 18.
    QCOMPARE(form->Components().constFirst()->x(), 18);
    QCOMPARE(told.count(), 1);
}

void TestFormUndo::historyKeepsTheNewestStepsWithinItsBounds_data()
{
    QTest::addColumn<int>("steps");
    // In moves' worth of memory: each move costs the same.
    QTest::addColumn<double>("moves");
    QTest::addColumn<int>("kept");
    QTest::newRow("by count") << 5 << 100.0 << 5;
    // The placing and eight moves make nine steps. Keeping seven leaves moves 2 to 8, so undo
    // passes through the state after move 2, which was the saved one.
    QTest::newRow("by count, the saved step kept") << 7 << 100.0 << 7;
    // Three moves fit into the cost of three and a half. In the next row not even one fits, but
    // the newest step is kept all the same.
    QTest::newRow("by memory") << 100 << 3.5 << 3;
    QTest::newRow("a step past the memory alone") << 100 << 0.5 << 1;
}

void TestFormUndo::historyKeepsTheNewestStepsWithinItsBounds()
{
    QFETCH(int, steps);
    QFETCH(double, moves);
    QFETCH(int, kept);
    MainWindow &window = NewWindow();
    PlaceAt(window, QPoint(16, 16));
    QWidget *component = window.Form()->Components().constFirst();
    QUndoStack *history = window.Form()->UndoStack();
    // Eight moves right, saved after the second.
    const QPoint start = component->pos();
    Press(window, Qt::Key_Right);
    const QPoint move = component->pos() - start;
    QVERIFY(!move.isNull());
    // Command 0 is the placing, so command 1 is the first move. It is measured here to give the
    // bound below in the same unit, before any bound can drop it.
    const qint64 moveCost = static_cast<const FormStep *>(history->command(1))->Cost();
    window.Form()->SetHistoryBounds(steps, qint64(moves * double(moveCost)));
    Press(window, Qt::Key_Right);
    // Marks the state after the second move as saved, without writing a file.
    window.Form()->SetModified(false);
    for (int i = 2; i < 8; ++i)
        Press(window, Qt::Key_Right);
    const QPoint last = start + 8 * move;
    QCOMPARE(component->pos(), last);
    QCOMPARE(history->count(), kept);
    bool sawSaved = false;
    while (history->canUndo()) {
        PressSequence(window, QKeySequence::Undo);
        // Two moves from the start is the saved position. If undo gets there, the mark must be
        // off.
        if (component->pos() == start + 2 * move)
            sawSaved = !window.Form()->IsModified();
    }
    // As far back as the oldest step kept goes, and no further; the saved state only if kept.
    QCOMPARE(component->pos(), last - kept * move);
    // Going back 6 or more of the 8 moves reaches the state after the second one, so the saved
    // state can be seen only from that number on.
    QCOMPARE(sawSaved, kept >= 6);
    QVERIFY(window.Form()->IsModified());
    while (history->canRedo())
        PressSequence(window, QKeySequence::Redo);
    QCOMPARE(component->pos(), last);
    window.Form()->SetModified(false);
}

void TestFormUndo::stepThatMakesComponentsCostsAsTheirDeletion_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("one placed") << false;
    QTest::newRow("two pasted") << true;
}

// Made or deleted, the same components are held once by the step, with lists of the same
// lengths: the memory bound must count a step that made them as one that deleted them.
void TestFormUndo::stepThatMakesComponentsCostsAsTheirDeletion()
{
    QFETCH(bool, paste);
    MainWindow &window = NewWindow();
    PlaceAt(window, QPoint(16, 16));
    if (paste) {
        PlaceAt(window, QPoint(16, 300));
        PressSequence(window, QKeySequence::SelectAll);
        PressSequence(window, QKeySequence::Copy);
        window.Form()->SetModified(false);
        // The new form starts a history of its own, in which the paste is the newest step and the
        // form holds nothing but the pasted components.
        QVERIFY(window.NewForm());
        window.Form()->setFocus();
        PressSequence(window, QKeySequence::Paste);
        QCOMPARE(window.Form()->Components().size(), 2);
    }
    DesignSurface *form = window.Form();
    QUndoStack *history = form->UndoStack();
    const qint64 made =
        static_cast<const FormStep *>(history->command(history->count() - 1))->Cost();
    form->setFocus();
    // Placed or pasted, the components are still selected, so one Delete takes exactly those the
    // step before it made.
    QTest::keyClick(form, Qt::Key_Delete);
    QVERIFY(form->Components().isEmpty());
    const qint64 deleted =
        static_cast<const FormStep *>(history->command(history->count() - 1))->Cost();
    QCOMPARE(made, deleted);
    // Past the step's fixed part by at least each component's seven fields.
    const int count = paste ? 2 : 1;
    // The limit comes to 256 + 112 = 368 for one component and 256 + 224 = 480 for two.
    QVERIFY2(made > 256 + count * 7 * 16, qPrintable(QString::number(made)));
    form->SetModified(false);
}

OVOLAN_TEST_MAIN(TestFormUndo)
void TestFormUndo::componentsWrittenTogetherAreWrittenAsEachAlone()
{
    // Keyboards alike and not, with another class between them: what one writes must not leak
    // into the next one's JSON.
    QWidget form;
    // A negative `longPress` or an empty `theme` leaves that property at its default. The new
    // widget is already a child of `form` when the name is built, and squares count as well, so
    // the names number the children in order: the fourth one is Square4.
    auto keyboard = [&](int longPress, const QString &theme) {
        auto *made = new TOvolan(&form);
        made->setObjectName(QStringLiteral("Ovolan%1").arg(form.children().size()));
        if (longPress >= 0)
            made->setProperty("LongPressMs", longPress);
        if (!theme.isEmpty())
            made->setProperty("Theme", theme);
        return made;
    };
    auto square = [&](int side) {
        auto *made = new TSquare(&form);
        made->setObjectName(QStringLiteral("Square%1").arg(form.children().size()));
        made->SetSide(side);
        return made;
    };
    // Defaults come again after a changed LongPressMs, after another class and after a changed
    // Theme, so a value carried over from an earlier component would show in a later one.
    const QList<QWidget *> components = {keyboard(-1, {}),  keyboard(-1, {}),
                                         keyboard(900, {}), square(8),
                                         keyboard(-1, {}),  keyboard(900, {}),
                                         square(16),        keyboard(-1, QStringLiteral("thDark")),
                                         square(16),        keyboard(-1, {})};
    components.at(4)->move(40, 24);
    // setProperty reports a value it cannot convert through its return value alone, so this makes
    // sure that the name of the theme took effect.
    QCOMPARE(qobject_cast<TOvolan *>(components.at(7))->GetTheme(), TOvolan::thDark);
    // One writer serves the whole list, while ComponentToJson writes each component by itself; the
    // results must be equal.
    ComponentWriter writer;
    for (QWidget *component : components) {
        const QJsonObject together = writer.Write(*component);
        QCOMPARE(together, ComponentToJson(*component));
        const QJsonObject properties = together.value("properties").toObject();
        // Also compared with the live widget, as two ways of writing that are wrong alike would
        // still agree with each other.
        if (auto *keys = qobject_cast<TOvolan *>(component)) {
            QCOMPARE(properties.value("LongPressMs").toInt(), keys->GetLongPressMs());
        } else {
            QCOMPARE(properties.value("Side").toInt(), component->width());
        }
        QCOMPARE(together.value("name").toString(), component->objectName());
        QCOMPARE(together.value("left").toInt(), component->x());
    }
}

#include "tst_formundo.moc"
