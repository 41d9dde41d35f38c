/*
 * Checks the design-time side of TOvolan, from the package information its library exports to the
 * editor that opens the layout window over a component's keys. Registration goes through the
 * process-wide TDesignRegistry, while the editor tests build a TLayoutProperty directly over a
 * local TOvolan. Edit() blocks in a modal window, so those tests arrange beforehand what happens
 * while it is open: one queues an answer with AnswerModal, the other installs a handler that
 * throws. cleanup() resets the registry, the pending answers and the handler between tests.
 */
#include "CompReg.h"
#include "DesignIntf.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "KeyModel.h"
#include "LayoutF.h"
#include "LayoutProperty.h"
#include "ModalHelper.h"
#include "Package.h"
#include "SysUtils.h"

#include <QDir>
#include <QPointer>
#include <QTest>

#include <dlfcn.h>

// Counts write-backs, so a test can tell a finished edit (1) from an abandoned one (0).
struct RecordingDesigner : IDesigner
{
    int modified = 0;
    void Modified() override { ++modified; }
};

// The array must end with a null pointer, the loop's only stop. A null first entry gives an empty
// list.
QStringList StringList(const char *const *list)
{
    QStringList result;
    for (; *list; ++list)
        result << QString::fromUtf8(*list);
    return result;
}

QMetaProperty KeysProperty()
{
    const QMetaObject &meta = TOvolan::staticMetaObject;
    return meta.property(meta.indexOfProperty("Keys"));
}

// Keys sit 8 units apart and carry their index as caption: with a count of 3 the last has Left 16
// and caption "2". A count of 0 leaves the collection as it was.
void AddKeys(TKeyCollection &keys, int count)
{
    for (int i = 0; i < count; ++i) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(i * 8);
        key->SetKeyCaption(klNormal, QString::number(i));
        keys.AddKey(key);
    }
}

// The key buttons and grid lines on LayoutPanel, in the panel's order.
struct PanelContents
{
    QList<TKeyControl *> buttons;
    int lines = 0;
    // Stays true when there are no buttons or no lines; only a line found after a button clears
    // it.
    bool linesFirst = true;
};

// The result points at the panel's own buttons, so anything read through them must be read while
// the window is open. Controls that are neither keys nor shapes are skipped.
PanelContents ContentsOf(TLayoutForm &form)
{
    PanelContents contents;
    for (int i = 0; i < form.LayoutPanel->GetControlCount(); ++i) {
        QObject *control = form.LayoutPanel->GetControl(i);
        if (auto *button = qobject_cast<TKeyControl *>(control)) {
            contents.buttons << button;
        } else if (qobject_cast<TShape *>(control)) {
            ++contents.lines;
            // Keeping the earlier value makes a failure stick: for line, button, line the third
            // control finds a button already listed and clears the flag for good.
            contents.linesFirst = contents.linesFirst && contents.buttons.isEmpty();
        }
    }
    return contents;
}

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void packageInfoOfTheLibrary();
    void registerPutsTOvolanOnTouchScreenWithTheKeysEditor();
    void attributesAreTheDialogAlone();
    void valueIsTheClassNameWhateverTheKeys_data();
    void valueIsTheClassNameWhateverTheKeys();
    void editOpensTheLayoutOverTheComponentsOwnKeys_data();
    void editOpensTheLayoutOverTheComponentsOwnKeys();
    void exceptionWhileShowingFreesTheWindowAndSkipsTheWriteBack();
};

void TestRegistration::cleanup()
{
    QVERIFY2(AllModalsAnswered(), "an expected window never opened");
    ClearPendingModals();
    // The handler installed by the exception test captures that test's locals by reference, so it
    // must not outlive the test.
    Screen().OnActiveFormChange = nullptr;
    TDesignRegistry::Instance().Clear();
}

void TestRegistration::packageInfoOfTheLibrary()
{
    // The library is linked into this test; the handle is its own, so dlsym finds its entry point.
    void *handle = dlopen("libOvolanDN6.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields null unless the library is already in the process, so this also proves
    // that it is linked in.
    QVERIFY2(handle, dlerror());
    auto entry = reinterpret_cast<TGetPackageInfo>(dlsym(handle, PackageInfoEntryPoint));
    QVERIFY(entry);
    const TPackageInfo &info = *entry();
    // Gives back only the reference dlopen added. The test's own link keeps the library loaded, so
    // info stays valid below.
    dlclose(handle);
    QCOMPARE(info.InfoVersion, PackageInfoVersion);
    QCOMPARE(QString::fromUtf8(info.ModuleName), QStringLiteral("OvolanDN6"));
    QCOMPARE(QString::fromUtf8(info.Description),
             QStringLiteral("TOvolan component design time package"));
    QCOMPARE(StringList(info.Requires), QStringList({"OvolanRT6", "designide60", "rtl60"}));
    QCOMPARE(StringList(info.Contains),
             QStringList({"OvolanDN6", "KeyPropertiesF", "LayoutF", "CompReg", "LayoutProperty"}));
    QCOMPARE(info.Flags, unsigned(pfNeverBuild));
    QCOMPARE(QString::fromUtf8(info.Version.FileVersion), QStringLiteral("1.0.0.0"));
    QCOMPARE(QString::fromUtf8(info.Version.ProductVersion), QStringLiteral("1.0.0.0"));
    QCOMPARE(QString::fromUtf8(info.Version.FileDescription), QStringLiteral("TOvolan component"));
    QCOMPARE(QString::fromUtf8(info.Version.ProductName), QStringLiteral("TOvolan"));
    QCOMPARE(QString::fromUtf8(info.Version.InternalName), QStringLiteral("TOvolan"));
    QCOMPARE(QString::fromUtf8(info.Registrations[0].UnitName), QStringLiteral("CompReg"));
    QVERIFY(info.Registrations[0].Register == &Compreg::Register);
    // An entry without a function ends the registrations, so CompReg is the single unit that
    // registers.
    QVERIFY(!info.Registrations[1].Register);
}

void TestRegistration::registerPutsTOvolanOnTouchScreenWithTheKeysEditor()
{
    TDesignRegistry &registry = TDesignRegistry::Instance();
    // Needs an empty registry, since the checks below compare complete lists.
    Compreg::Register();

    QCOMPARE(registry.Pages(), QStringList({"Touch Screen"}));
    const QList<TComponentClass> classes = registry.PageClasses(QStringLiteral("Touch Screen"));
    QCOMPARE(classes.size(), 1);
    QCOMPARE(classes.first().MetaObject, &TOvolan::staticMetaObject);
    // Made without a parent, so the unique_ptr alone owns it. The editors created below refer to
    // it and go out of scope first.
    std::unique_ptr<QWidget> made(classes.first().Create(nullptr));
    QVERIFY(qobject_cast<TOvolan *>(made.get()));

    // The Keys editor, and the switch keys' editor that names keys.
    QStringList edited;
    for (const TPropertyEditorEntry &entry : registry.GetPropertyEditors()) {
        QCOMPARE(entry.ComponentClass, &TOvolan::staticMetaObject);
        edited << entry.PropertyName + ": " + entry.EditorClass.ClassName;
    }
    QCOMPARE(edited, QStringList({"Keys: TLayoutProperty", "ScanSwitchKey: TKeyProperty",
                                  "ScanStepKey: TKeyProperty"}));
    // The comparison above has fixed the order, so the first entry is the one for Keys.
    const TPropertyEditorEntry &entry = registry.GetPropertyEditors().first();
    QCOMPARE(entry.PropertyType, QMetaType::fromType<TKeyCollection *>());
    // Goes through the registered factory rather than naming TLayoutProperty, so the function
    // stored in the entry is tested too.
    auto editor = entry.EditorClass.Create(nullptr, {made.get()}, KeysProperty());
    QVERIFY(dynamic_cast<TLayoutProperty *>(editor.get()));
    // What the Object Inspector looks up for a TOvolan's Keys is this editor.
    QVERIFY(dynamic_cast<TLayoutProperty *>(
        CreatePropertyEditor(nullptr, {made.get()}, KeysProperty()).get()));
}

void TestRegistration::attributesAreTheDialogAlone()
{
    TOvolan ovolan;
    TLayoutProperty editor(nullptr, {&ovolan}, KeysProperty());
    // The whole set is compared as a number, so an extra attribute of any kind fails here, not
    // just the one named next.
    QCOMPARE(editor.GetAttributes().ToInt(), 4u);
    QVERIFY(!editor.GetAttributes().Contains(paMultiSelect));
}

void TestRegistration::valueIsTheClassNameWhateverTheKeys_data()
{
    QTest::addColumn<QString>("layout"); // a layout file to load, or empty
    QTest::newRow("no keys") << QString();
    QTest::newRow("full PC keyboard") << QStringLiteral("examples/pc-keyboard.kly");
}

void TestRegistration::valueIsTheClassNameWhateverTheKeys()
{
    QFETCH(QString, layout);
    TOvolan ovolan;
    if (!layout.isEmpty()) {
        // The environment variable wins when it is set; the path compiled in is the fallback.
        const QString root = qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR));
        ovolan.GetKeys()->LoadFromFile(QDir(root).filePath(layout));
        // Without this a load that brought in few keys would quietly repeat the "no keys" row.
        QVERIFY(ovolan.GetKeys()->GetCount() >= 60);
    }
    TLayoutProperty editor(nullptr, {&ovolan}, KeysProperty());
    QCOMPARE(editor.GetValue(), QStringLiteral("TKeyCollection"));
}

void TestRegistration::editOpensTheLayoutOverTheComponentsOwnKeys_data()
{
    QTest::addColumn<int>("keyCount");
    QTest::newRow("empty collection: the grid alone") << 0;
    QTest::newRow("three keys") << 3;
}

// The lambda runs inside Edit(), while the window is open, and must be queued before the call. It
// notes what the window shows and then closes it; the checks follow once Edit() has returned.
void TestRegistration::editOpensTheLayoutOverTheComponentsOwnKeys()
{
    QFETCH(int, keyCount);
    TOvolan ovolan;
    TKeyCollection *keys = ovolan.GetKeys();
    AddKeys(*keys, keyCount);
    RecordingDesigner designer;
    TLayoutProperty editor(&designer, {&ovolan}, KeysProperty());

    // A QPointer turns null when its object is deleted, which is how the test sees that the window
    // was freed.
    QPointer<TLayoutForm> window;
    bool wasModal = false;
    PanelContents contents;
    QList<TKey *> buttonKeys;
    QList<TKeyControl *> keyControls;
    AnswerModal([&](QWidget *modal) {
        window = qobject_cast<TLayoutForm *>(modal);
        if (!window)
            return;
        wasModal = window->isModal() && QApplication::activeModalWidget() == window;
        contents = ContentsOf(*window);
        for (TKeyControl *button : contents.buttons)
            buttonKeys << button->Key;
        // The link between key and button is noted from both ends, button to key above and key to
        // button here, because closing the window undoes it.
        for (int i = 0; i < keys->GetCount(); ++i)
            keyControls << keys->GetItem(i)->Control;
        ClickButton(window, QStringLiteral("CloseBtn"));
    });
    editor.Edit();

    QVERIFY2(AllModalsAnswered(), "the layout window never opened");
    QVERIFY(wasModal);
    // Both rows expect the same count, so the grid does not depend on the keys: three keys add
    // three buttons and no lines.
    QCOMPARE(contents.lines, 439);
    QVERIFY(contents.linesFirst);
    QCOMPARE(contents.buttons.size(), keyCount);
    // The buttons are gone now; what they showed was noted while the window was open.
    for (int i = 0; i < keyCount; ++i) {
        QCOMPARE(buttonKeys.at(i), keys->GetItem(i));
        // Only addresses are compared: the buttons are already deleted and must not be
        // dereferenced.
        QCOMPARE(keyControls.at(i), contents.buttons.at(i));
    }
    QVERIFY2(!window, "the layout window was not freed");
    // A key that kept its Control would point at a deleted button.
    for (int i = 0; i < keys->GetCount(); ++i)
        QCOMPARE(keys->GetItem(i)->Control, nullptr);
    QCOMPARE(ovolan.GetKeys(), keys);
    QCOMPARE(keys->GetCount(), keyCount);
    // Closing the window counts as one modification even though no key was changed.
    QCOMPARE(designer.modified, 1);
}

void TestRegistration::exceptionWhileShowingFreesTheWindowAndSkipsTheWriteBack()
{
    TOvolan ovolan;
    AddKeys(*ovolan.GetKeys(), 2);
    RecordingDesigner designer;
    TLayoutProperty editor(&designer, {&ovolan}, KeysProperty());
    QPointer<TForm> window;
    bool layoutWindow = false;
    // Called as the window becomes active, so the exception starts in the middle of showing it and
    // has to unwind through Edit().
    Screen().OnActiveFormChange = [&](TForm *form) {
        window = form;
        layoutWindow = qobject_cast<TLayoutForm *>(form);
        throw Exception(QStringLiteral("cannot show the window"));
    };
    try {
        editor.Edit();
        // Reached only if Edit() returns normally.
        QFAIL("the exception from showing the window must leave Edit");
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), QStringLiteral("cannot show the window"));
    }
    QVERIFY(layoutWindow);
    QVERIFY2(!window, "the layout window was not freed");
    QCOMPARE(designer.modified, 0);
    for (int i = 0; i < ovolan.GetKeys()->GetCount(); ++i)
        QCOMPARE(ovolan.GetKeys()->GetItem(i)->Control, nullptr);
}

OVOLAN_TEST_MAIN(TestRegistration)
#include "tst_registration.moc"
