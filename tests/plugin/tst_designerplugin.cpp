/*
 * Loads the built Designer plugin, hosts it in a real form editor and drives its keyboard widget
 * the way a user would. Start-up fetches the plugin's single widget factory and initializes it
 * against the editor core; each test then gets a new, clean form window, on which a keyboard can
 * be placed and its task menu asked for. Editing runs in modal windows, so a test queues its
 * answers first and triggers the action afterwards. Results are read from the form's undo stack,
 * its dirty flag and the serialized keys.
 */
#include "KeyModel.h"
#include "KlyFormat.h"
#include "ModalHelper.h"

#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerIntegration>
#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDomDocument>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <memory>

// The plugin in a plain QApplication, as Qt Designer loads it: what its widget box shows, the
// keyboards it makes, and "Edit Keys…" on a form of a real form editor.
class TestDesignerPlugin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void offersTOvolanInTouchScreen();
    void keyboardsDesignOnlyOnAFormBeingEdited();
    void editKeysWritesOneUndoableChange();
    void closingTheEditorUnchangedChangesNothing();
    void errorInsideTheEditorShowsAMessageBox();

private:
    TOvolan *PlaceKeyboard();
    QDesignerTaskMenuExtension *TaskMenu(TOvolan *keyboard) const;

    // The path is fixed at compile time by the build; nothing is loaded until instance() is
    // called.
    QPluginLoader FLoader{QStringLiteral(OVOLAN_DESIGNER_PLUGIN)};
    QDesignerCustomWidgetInterface *FWidget = nullptr;
    QDesignerFormEditorInterface *FCore = nullptr;
    // Replaced before each test, so a pointer to a placed keyboard must not be kept from one test
    // to the next.
    QDesignerFormWindowInterface *FForm = nullptr;
};

namespace {

// Call this before triggering the action that opens the editor. The edit callback runs while the
// editor is open, and the click on CloseBtn afterwards lets the trigger return. A failed QCOMPARE
// here leaves only the lambda, skipping both the edit and the close.
void AnswerLayoutEditor(std::function<void(QWidget *)> edit)
{
    AnswerModal([edit](QWidget *editor) {
        QCOMPARE(editor->metaObject()->className(), "TLayoutForm");
        edit(editor);
        ClickButton(editor, QStringLiteral("CloseBtn"));
    });
}

// Accepts the next message box and keeps its text. Looked for by type: the layout editor becomes
// the active modal window again for a moment between the file dialog and the box.
void AcceptMessageBox(QString &text, QDeadlineTimer deadline = QDeadlineTimer(30000))
{
    // Each look is a 10 ms single shot that arms the next one, so polling goes on inside whatever
    // modal event loop is running. The same deadline is passed along, which keeps the limit at 30
    // seconds in total rather than per look. The text is captured by reference and must outlive
    // the polling.
    QTimer::singleShot(10, [&text, deadline] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible()) {
                text = box->text();
                box->accept();
                return;
            }
        }
        if (deadline.hasExpired())
            qWarning("no message box appeared");
        else
            AcceptMessageBox(text, deadline);
    });
}

// The serialized layout serves as a snapshot: comparing two strings covers whatever the file
// format stores, not just the number of keys.
QString KeysText(const TOvolan &keyboard)
{
    return QString::fromUtf8(LayoutToBytes(*keyboard.GetKeys()));
}

} // namespace

void TestDesignerPlugin::initTestCase()
{
    // instance() loads the library on first use and returns null on failure, with the reason in
    // errorString().
    QObject *instance = FLoader.instance();
    QVERIFY2(instance, qPrintable(FLoader.errorString()));
    auto *collection = qobject_cast<QDesignerCustomWidgetCollectionInterface *>(instance);
    QVERIFY(collection);
    QCOMPARE(collection->customWidgets().size(), 1);
    FWidget = collection->customWidgets().first();

    // The test object is the parent and so owns the editor core, which outlives every form window
    // made from it.
    FCore = QDesignerComponents::createFormEditor(this);
    // Form windows ask the integration what the host supports.
    new QDesignerIntegration(FCore, this);
    FWidget->initialize(FCore);
    QVERIFY(FWidget->isInitialized());
}

void TestDesignerPlugin::cleanupTestCase()
{
    // init() deletes the form of the test before it, so the last form is left to be deleted here,
    // while the core still exists.
    delete FForm;
}

void TestDesignerPlugin::init()
{
    // Null before the first test, where delete does nothing.
    delete FForm;
    FForm = FCore->formWindowManager()->createFormWindow(nullptr, Qt::Window);
    auto *container = new QWidget;
    container->setObjectName(QStringLiteral("Form"));
    container->resize(480, 320);
    FForm->setMainContainer(container);
    // Setting up the container must not count as a change, because tests read isDirty() as the
    // effect of the edit alone.
    FForm->setDirty(false);
}

TOvolan *TestDesignerPlugin::PlaceKeyboard()
{
    // The parent matters: under the form's container the keyboard is in design mode, while one
    // made without a form window is not.
    QWidget *widget = FWidget->createWidget(FForm->mainContainer());
    auto *keyboard = qobject_cast<TOvolan *>(widget);
    if (!keyboard)
        return nullptr;
    keyboard->setObjectName(QStringLiteral("Ovolan1"));
    FForm->manageWidget(keyboard);
    return keyboard;
}

QDesignerTaskMenuExtension *TestDesignerPlugin::TaskMenu(TOvolan *keyboard) const
{
    // Null when no registered factory supplies a task menu for this object.
    return qt_extension<QDesignerTaskMenuExtension *>(FCore->extensionManager(), keyboard);
}

void TestDesignerPlugin::offersTOvolanInTouchScreen()
{
    QCOMPARE(FWidget->name(), QStringLiteral("TOvolan"));
    QCOMPARE(FWidget->group(), QStringLiteral("Touch Screen"));
    QCOMPARE(FWidget->includeFile(), QStringLiteral("ovolan/KeyModel.h"));
    QVERIFY(!FWidget->isContainer());
    QVERIFY(!FWidget->icon().pixmap(22).isNull());
    QVERIFY(!FWidget->toolTip().isEmpty());
    QVERIFY(FWidget->whatsThis().contains(QStringLiteral("Edit Keys…")));

    QDomDocument dom;
    QVERIFY(dom.setContent(FWidget->domXml()));
    const QDomElement widget = dom.documentElement().firstChildElement(QStringLiteral("widget"));
    QCOMPARE(widget.attribute(QStringLiteral("class")), QStringLiteral("TOvolan"));
    // Only the first property element is looked at, so the geometry has to come first in the XML.
    // With another property there, the texts below would be empty and the comparisons would fail.
    const QDomElement rect = widget.firstChildElement(QStringLiteral("property"))
                                 .firstChildElement(QStringLiteral("rect"));
    QCOMPARE(rect.firstChildElement(QStringLiteral("width")).text(), QStringLiteral("320"));
    QCOMPARE(rect.firstChildElement(QStringLiteral("height")).text(), QStringLiteral("120"));
}

void TestDesignerPlugin::keyboardsDesignOnlyOnAFormBeingEdited()
{
    TOvolan *onForm = PlaceKeyboard();
    QVERIFY(onForm);
    QVERIFY(onForm->IsDesigning());

    // The widget box's icons and Form ▸ Preview make keyboards outside any form window.
    std::unique_ptr<QWidget> alone(FWidget->createWidget(nullptr));
    QWidget preview;
    // Declared after its parent so that it is destroyed first and detaches itself; in the reverse
    // order the parent would delete it and the unique_ptr would delete it again.
    std::unique_ptr<QWidget> previewed(FWidget->createWidget(&preview));
    for (QWidget *widget : {alone.get(), previewed.get()}) {
        auto *keyboard = qobject_cast<TOvolan *>(widget);
        QVERIFY(keyboard);
        QVERIFY(!keyboard->IsDesigning());
    }
}

void TestDesignerPlugin::editKeysWritesOneUndoableChange()
{
    TOvolan *keyboard = PlaceKeyboard();
    QVERIFY(keyboard);
    // Loading straight into the keys bypasses the undo stack, so the single command counted below
    // belongs to the editor session.
    keyboard->GetKeys()->LoadFromFile(qEnvironmentVariable("OVOLAN_SOURCE_DIR") +
                                      QStringLiteral("/examples/numpad.kly"));
    const int count = keyboard->GetKeys()->GetCount();
    const QString before = KeysText(*keyboard);
    QDesignerTaskMenuExtension *menu = TaskMenu(keyboard);
    QVERIFY(menu);
    QAction *editKeys = menu->preferredEditAction();
    QVERIFY(editKeys);
    QCOMPARE(editKeys->text(), QStringLiteral("Edit Keys…"));
    QCOMPARE(menu->taskActions(), QList<QAction *>({editKeys}));

    AnswerLayoutEditor([](QWidget *editor) { ClickButton(editor, QStringLiteral("NewKeyBtn")); });
    editKeys->trigger();
    QVERIFY(AllModalsAnswered());

    QCOMPARE(keyboard->GetKeys()->GetCount(), count + 1);
    QVERIFY(FForm->isDirty());
    QCOMPARE(FForm->commandHistory()->count(), 1);
    FForm->commandHistory()->undo();
    // Undo has to bring back the identical serialized layout, not merely the old number of keys.
    QCOMPARE(KeysText(*keyboard), before);
    FForm->commandHistory()->redo();
    QCOMPARE(keyboard->GetKeys()->GetCount(), count + 1);
}

void TestDesignerPlugin::closingTheEditorUnchangedChangesNothing()
{
    TOvolan *keyboard = PlaceKeyboard();
    QVERIFY(keyboard);
    // The empty edit just opens and closes the editor, which must push no command.
    AnswerLayoutEditor([](QWidget *) {});
    TaskMenu(keyboard)->preferredEditAction()->trigger();
    QVERIFY(AllModalsAnswered());
    QCOMPARE(FForm->commandHistory()->count(), 0);
    QVERIFY(!FForm->isDirty());
}

void TestDesignerPlugin::errorInsideTheEditorShowsAMessageBox()
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.kly"));
    {
        // The inner scope closes the file, flushing its text to disk before the editor reads it.
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a shopping list, not a keyboard");
    }
    TOvolan *keyboard = PlaceKeyboard();
    QVERIFY(keyboard);
    // Gives the keyboard a key of its own, so that a failed load which cleared or replaced the
    // layout would show in the comparison at the end.
    auto *key = new TKey(ktNormal);
    key->SetKeyCaption(klNormal, QStringLiteral("Ä"));
    keyboard->GetKeys()->AddKey(key);
    const QString before = KeysText(*keyboard);

    QString shown;
    // Three windows nest here: the editor, its file dialog and the message box. The answers for
    // the inner two are queued from inside the editor's callback, before the click on
    // LoadLayoutBtn, because that click returns only once both have closed.
    AnswerLayoutEditor([bad, &shown](QWidget *editor) {
        AnswerModal([bad](QWidget *window) {
            auto *dialog = qobject_cast<QFileDialog *>(window);
            QVERIFY(dialog);
            // This is the object name of the line edit in Qt's own widget-based file dialog; a
            // native dialog has no such child to find.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            dialog->activateWindow();
            name->setFocus();
            name->setText(bad);
            QTest::keyClick(name, Qt::Key_Return);
        });
        AcceptMessageBox(shown);
        ClickButton(editor, QStringLiteral("LoadLayoutBtn"));
        // The editor stays open over the keys it had.
        QVERIFY(editor->isVisible());
    });
    TaskMenu(keyboard)->preferredEditAction()->trigger();
    QVERIFY(AllModalsAnswered());
    // The message must name both the file and the reason.
    QVERIFY2(shown.contains(bad) && shown.contains(QStringLiteral("not valid JSON")),
             qPrintable(shown));
    QCOMPARE(KeysText(*keyboard), before);
    QCOMPARE(FForm->commandHistory()->count(), 0);
}

QTEST_MAIN(TestDesignerPlugin)
#include "tst_designerplugin.moc"
