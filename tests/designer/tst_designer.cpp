#include "ComponentPalette.h"
#include "Controls.h"
#include "DesignIntf.h"
#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "KeyModel.h"
#include "KeyText.h"
#include "KlyFormat.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "ObjectInspector.h"
#include "PackageManager.h"
#include "SysUtils.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <memory>

#include <sys/resource.h>

namespace {

QString SourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OVOLAN_SOURCE_DIR", QStringLiteral(SOURCE_DIR));
    return QDir(root).filePath(relative);
}

QString PackagePath(const char *name)
{
    return QStringLiteral(TEST_PACKAGE_DIR "/libtst_%1.so").arg(QLatin1String(name));
}

void WriteFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Names(const QList<QWidget *> &components)
{
    QStringList names;
    for (QWidget *component : components)
        names << component->objectName();
    return names;
}

// Clicks the class's palette button, then the form at `point`, as a person places a component.
QWidget *Place(MainWindow &window, const QString &className, QPoint point)
{
    QToolButton *button = window.Palette()->ClassButton(className);
    if (!button)
        return nullptr;
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, point);
    const QList<QWidget *> selection = window.Form()->Selection();
    return selection.size() == 1 ? selection.first() : nullptr;
}

QToolButton *EllipsisOf(MainWindow &window, const QString &property)
{
    QWidget *cell = window.Inspector->ValueWidget(property);
    return cell ? cell->findChild<QToolButton *>(property + QStringLiteral("Button")) : nullptr;
}

} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheBuiltPackageThroughItsEntryPoint();
    void refusesABrokenPackage_data();
    void refusesABrokenPackage();
    void listsPackagesWithoutADisplay();
    void packageNamedByHandComesAfterTheDesignersOwn();
    void screenshotPastAFileSizeLimitFailsWithoutKillingTheDesigner();
    void screenshotsSayNothing();

    void paletteShowsTheComponentsPicture();
    void placedComponentsAreNamedInTurn();
    void clickSelectsDragMovesDeleteDeletes();
    void inspectorShowsPropertiesThroughTheirEditors();
    void inspectorNamesEveryPropertyInFull();
    void severalSelectedOfferOnlyMultiSelectProperties();
    void touchPropertiesAreTypedAndStored();
    void scanKeysAreTypedAndShownByName();
    void keysEllipsisOpensTheEditorAndMarksTheFormChanged();
    void packageExceptionIsReportedAndTheDesignerGoesOn();

    void formFileRoundTrip();
    void colourPropertiesReadBackAsWritten_data();
    void colourPropertiesReadBackAsWritten();
    void badFormFileLeavesTheCurrentForm_data();
    void badFormFileLeavesTheCurrentForm();
    void failedSaveKeepsTheFormModified();
    void formOfAHundredThousandKeysSavesAndLoads();
    void formTooLargeToReadBackIsNotSaved();
    void closingWithUnsavedChangesAsks_data();
    void closingWithUnsavedChangesAsks();

private:
    MainWindow &NewWindow();

    PackageManager FPackages;
    std::unique_ptr<MainWindow> FWindow;
    QTemporaryDir FTemp;
};

void TestDesigner::initTestCase()
{
    QVERIFY(FTemp.isValid());
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Errors().isEmpty(), qPrintable(FPackages.Errors().join('\n')));
}

void TestDesigner::init()
{
    Application()->ClearExceptionMessages();
}

void TestDesigner::cleanup()
{
    QVERIFY2(AllModalsAnswered(), "an expected window never opened");
    ClearPendingModals();
    Screen().OnActiveFormChange = nullptr;
    Application()->SetShowExceptionDialogs(false);
    FWindow.reset();
}

MainWindow &TestDesigner::NewWindow()
{
    FWindow = std::make_unique<MainWindow>();
    FWindow->resize(1000, 700);
    FWindow->show();
    if (!QTest::qWaitForWindowExposed(FWindow.get()))
        qWarning("the main window was not exposed");
    return *FWindow;
}

void TestDesigner::loadsTheBuiltPackageThroughItsEntryPoint()
{
    const LoadedPackage *package = FPackages.Find(QStringLiteral("OvolanDN6"));
    QVERIFY(package);
    QCOMPARE(package->FileName, QDir(DefaultPackageDirectory()).filePath("libOvolanDN6.so"));
    QCOMPARE(package->Requires(), QStringList({"OvolanRT6", "designide60", "rtl60"}));
    for (const QString &required : package->Requires())
        QVERIFY2(FPackages.Find(required), qPrintable(required));
    // Registration ran: the palette and the Object Inspector have what the package gives them.
    const TDesignRegistry &registry = TDesignRegistry::Instance();
    QCOMPARE(registry.PageClasses(QStringLiteral("Touch Screen")).size(), 1);
    QVERIFY(registry.FindClass(QStringLiteral("TOvolan")));
    const TPropertyEditorEntry *keys =
        registry.FindPropertyEditor(QMetaType::fromType<TKeyCollection *>(),
                                    &TOvolan::staticMetaObject, QStringLiteral("Keys"));
    QVERIFY(keys);
    QCOMPARE(keys->Package, QStringLiteral("OvolanDN6"));
    QCOMPARE(keys->EditorClass.ClassName, QStringLiteral("TLayoutProperty"));
}

void TestDesigner::paletteShowsTheComponentsPicture()
{
    MainWindow &window = NewWindow();
    QToolButton *button = window.Palette()->ClassButton(QStringLiteral("TOvolan"));
    QVERIFY(button);
    QCOMPARE(button->toolTip(), QStringLiteral("TOvolan"));
    const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
    QVERIFY(!picture.isNull());
    // A dark keyboard with light keys on it.
    int dark = 0, light = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qAlpha(pixel) < 255)
                continue;
            dark += qGray(pixel) < 96;
            light += qGray(pixel) > 200;
        }
    }
    QVERIFY2(dark > 50 && light > 30,
             qPrintable(QStringLiteral("%1 dark, %2 light pixels").arg(dark).arg(light)));
}

void TestDesigner::refusesABrokenPackage_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    const QString junk = FTemp.filePath(QStringLiteral("libjunk.so"));
    WriteFile(junk, "this is text, not a library\n");
    QTest::newRow("not a library") << junk << "the file is not a shared library";
    QTest::newRow("missing file") << FTemp.filePath(QStringLiteral("libnothere.so"))
                                  << "the file does not exist";
    QTest::newRow("a folder") << FTemp.path() << "it is not a file";
    QTest::newRow("no entry point") << PackagePath("NoEntryPoint")
                                    << "the library has no package entry point GetPackageInfoTable";
    QTest::newRow("missing requirement")
        << PackagePath("MissingRequirement")
        << "package MissingRequirement requires NoSuchPackage, which is not loaded";
    QTest::newRow("registration raises")
        << PackagePath("RaisingRegistration")
        << "the registration of unit BrokenReg of package RaisingRegistration raised: "
           "registration failed on purpose";
    // A real library's header with another machine, or another word size, written in.
    QFile library(PackagePath("NoEntryPoint"));
    QVERIFY(library.open(QIODevice::ReadOnly));
    const QByteArray image = library.readAll();
#if defined(__aarch64__)
    const char foreignMachine[] = {62, 0}; // x86-64, little-endian
    const QString machines = "built for x86-64, but this designer runs on AArch64";
#else
    const char foreignMachine[] = {char(183), 0}; // AArch64, little-endian
    const QString machines = "built for AArch64, but this designer runs on x86-64";
#endif
    const QString foreign = FTemp.filePath(QStringLiteral("libforeign.so"));
    WriteFile(foreign, QByteArray(image).replace(18, 2, QByteArray(foreignMachine, 2)));
    QTest::newRow("built for another machine") << foreign << "the library is " + machines;
    const QString narrow = FTemp.filePath(QStringLiteral("libnarrow.so"));
    WriteFile(narrow, QByteArray(image).replace(4, 1, "\x01"));
    QTest::newRow("32-bit") << narrow << "the library is 32-bit and this designer is 64-bit";
    QTest::newRow("a second copy of a loaded package")
        << QDir(DefaultPackageDirectory()).filePath("libOvolanDN6.so") << "";
}

void TestDesigner::refusesABrokenPackage()
{
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    const int packagesBefore = int(FPackages.Packages().size());
    const int errorsBefore = int(FPackages.Errors().size());
    const int paletteBefore = int(TDesignRegistry::Instance().GetPaletteEntries().size());

    FPackages.LoadPackages({}, {fileName});

    QCOMPARE(FPackages.Packages().size(), packagesBefore);
    QCOMPARE(TDesignRegistry::Instance().GetPaletteEntries().size(), paletteBefore);
    QVERIFY(!TDesignRegistry::Instance().Pages().contains(QStringLiteral("Broken")));
    if (reason.isEmpty()) {
        // The same file again is the package already loaded, not an error.
        QCOMPARE(FPackages.Errors().size(), errorsBefore);
        return;
    }
    QCOMPARE(FPackages.Errors().size(), errorsBefore + 1);
    QCOMPARE(FPackages.Errors().last(),
             QStringLiteral("Cannot load package '%1': %2").arg(fileName, reason));
}

void TestDesigner::listsPackagesWithoutADisplay()
{
    QProcess designer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    designer.setProcessEnvironment(env);
    const QString junk = FTemp.filePath(QStringLiteral("libjunk2.so"));
    WriteFile(junk, "not a library");
    designer.start(QStringLiteral(DESIGNER_EXECUTABLE), {"--packages", "--package", junk});
    QVERIFY(designer.waitForFinished(60000));
    const QString out = QString::fromUtf8(designer.readAllStandardOutput());
    const QString err = QString::fromUtf8(designer.readAllStandardError());
    // The broken package is reported, and the others are listed all the same.
    QCOMPARE(designer.exitCode(), 1);
    QVERIFY2(!err.contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(err));
    QVERIFY2(
        err.contains(
            QStringLiteral("Cannot load package '%1': the file is not a shared library").arg(junk)),
        qPrintable(err));
    for (const char *line :
         {"OvolanDN6: TOvolan component design time package",
          "  version 1.0.0.0 (TOvolan component; product TOvolan 1.0.0.0)",
          "  requires OvolanRT6, designide60, rtl60", "  palette page \"Touch Screen\": TOvolan",
          "  property editor TLayoutProperty: type TKeyCollection*, class "
          "TOvolan, property Keys",
          "rtl60: Run-time library"}) {
        QVERIFY2(out.contains(QLatin1String(line)), qPrintable(line + QStringLiteral("\n") + out));
    }
}

void TestDesigner::packageNamedByHandComesAfterTheDesignersOwn()
{
    // The impostor needs fewer packages than OvolanDN6, so by requirements alone it would
    // register first, and the real package would be the one refused.
    QProcess designer;
    designer.start(QStringLiteral(DESIGNER_EXECUTABLE),
                   {"--packages", "--package", PackagePath("Impostor")});
    QVERIFY(designer.waitForFinished(60000));
    const QString out = QString::fromUtf8(designer.readAllStandardOutput());
    const QString err = QString::fromUtf8(designer.readAllStandardError());
    QCOMPARE(designer.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("ovolan-designer: Cannot load package '%1': the "
                                         "registration of unit Impostor of package Impostor "
                                         "raised: A class named TOvolan is already registered\n")
                              .arg(PackagePath("Impostor"))),
             qPrintable(err));
    QCOMPARE(err.count(QStringLiteral("Cannot load package")), 1);
    for (const char *line : {"  palette page \"Touch Screen\": TOvolan",
                             "  property editor TLayoutProperty: type TKeyCollection*, class "
                             "TOvolan, property Keys"})
        QVERIFY2(out.contains(QLatin1String(line)), qPrintable(line + QStringLiteral("\n") + out));
    QVERIFY2(!out.contains(QLatin1String("Impostor")), qPrintable(out));
}

void TestDesigner::screenshotPastAFileSizeLimitFailsWithoutKillingTheDesigner()
{
    const QString shot = FTemp.filePath(QStringLiteral("limited.png"));
    QProcess designer;
    // The limit is the child's alone, and the signal it raises is left as the system sets it:
    // the designer must fail cleanly with it as it is.
    designer.setChildProcessModifier([] {
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    designer.start(QStringLiteral(DESIGNER_EXECUTABLE),
                   {"--screenshot", shot, SourcePath(QStringLiteral("examples/keyboard.json"))});
    QVERIFY(designer.waitForFinished(60000));
    const QString err = QString::fromUtf8(designer.readAllStandardError());
    QCOMPARE(designer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(designer.exitCode(), 1);
    QVERIFY2(err.contains(QStringLiteral("cannot save screenshot '%1': File too large").arg(shot)),
             qPrintable(err));
    QVERIFY(!QFile::exists(shot));
}

void TestDesigner::screenshotsSayNothing()
{
    const QString shot = FTemp.filePath(QStringLiteral("designer.png"));
    const QString keysShot = FTemp.filePath(QStringLiteral("keys.png"));
    QProcess designer;
    designer.start(QStringLiteral(DESIGNER_EXECUTABLE),
                   {"--screenshot", shot, "--screenshot-keys", keysShot,
                    SourcePath(QStringLiteral("examples/keyboard.json"))});
    QVERIFY(designer.waitForFinished(60000));
    QCOMPARE(designer.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(designer.readAllStandardError()), QString());
    QVERIFY(!QImage(shot).isNull());
    QVERIFY(!QImage(keysShot).isNull());
}

void TestDesigner::placedComponentsAreNamedInTurn()
{
    MainWindow &window = NewWindow();
    QVERIFY(!window.isWindowModified());
    QWidget *first = Place(window, QStringLiteral("TOvolan"), {21, 19});
    QVERIFY(qobject_cast<TOvolan *>(first));
    QCOMPARE(first->objectName(), QStringLiteral("Ovolan1"));
    QCOMPARE(first->pos(), QPoint(16, 16));
    QVERIFY(window.isWindowModified());
    QVERIFY(!window.Palette()->ClassButton(QStringLiteral("TOvolan"))->isChecked());

    // With no class chosen, a click selects instead of placing.
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, QPoint(400, 400));
    QCOMPARE(window.Form()->Components().size(), 1);

    QWidget *second = Place(window, QStringLiteral("TOvolan"), {200, 300});
    QVERIFY(second);
    QCOMPARE(second->objectName(), QStringLiteral("Ovolan2"));
    QCOMPARE(Names(window.Form()->Components()), QStringList({"Ovolan1", "Ovolan2"}));
}

void TestDesigner::clickSelectsDragMovesDeleteDeletes()
{
    MainWindow &window = NewWindow();
    DesignSurface *form = window.Form();
    QWidget *a = Place(window, QStringLiteral("TOvolan"), {8, 8});
    QWidget *b = Place(window, QStringLiteral("TOvolan"), {8, 200});
    QVERIFY(a && b);
    a->resize(100, 50);
    b->resize(100, 50);
    form->SetModified(false);

    QTest::mouseClick(form, Qt::LeftButton, {}, a->geometry().center());
    QCOMPARE(form->Selection(), QList<QWidget *>({a}));
    QTest::mouseClick(form, Qt::LeftButton, Qt::ControlModifier, b->geometry().center());
    QCOMPARE(form->Selection(), QList<QWidget *>({a, b}));
    QVERIFY(!form->IsModified());

    // Dragging one of the selection moves all of it, on the grid.
    const QPoint start = a->geometry().center();
    QTest::mousePress(form, Qt::LeftButton, {}, start);
    QTest::mouseMove(form, start + QPoint(20, 10));
    QTest::mouseMove(form, start + QPoint(41, 23));
    QTest::mouseRelease(form, Qt::LeftButton, {}, start + QPoint(41, 23));
    QCOMPARE(a->pos(), QPoint(8 + 40, 8 + 24));
    QCOMPARE(b->pos(), QPoint(8 + 40, 200 + 24));
    QVERIFY(form->IsModified());

    // Ctrl+click takes one out again; Delete deletes what stays selected.
    QTest::mouseClick(form, Qt::LeftButton, Qt::ControlModifier, b->geometry().center());
    QCOMPARE(form->Selection(), QList<QWidget *>({a}));
    QPointer<QWidget> deleted(a);
    QTest::keyClick(form, Qt::Key_Delete);
    QVERIFY(!deleted);
    QCOMPARE(Names(form->Components()), QStringList({"Ovolan2"}));
    QVERIFY(form->Selection().isEmpty());
}

void TestDesigner::inspectorShowsPropertiesThroughTheirEditors()
{
    MainWindow &window = NewWindow();
    QWidget *ovolan = Place(window, QStringLiteral("TOvolan"), {16, 16});
    QVERIFY(ovolan);
    const QStringList names = window.Inspector->PropertyNames();
    QCOMPARE(names.mid(0, 5), QStringList({"Name", "Left", "Top", "Width", "Height"}));
    QVERIFY(names.contains(QStringLiteral("Keys")));
    // The same keys as bytes are Qt Designer's; here they would be a second, raw editor.
    QVERIFY(!names.contains(QStringLiteral("KeysLayout")));

    auto *keysLabel = window.Inspector->ValueWidget(QStringLiteral("Keys"))->findChild<QLabel *>();
    QVERIFY(keysLabel);
    QCOMPARE(keysLabel->text(), QStringLiteral("TKeyCollection"));
    QVERIFY(EllipsisOf(window, QStringLiteral("Keys")));

    auto *left = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(QStringLiteral("Left")));
    QVERIFY(left);
    QCOMPARE(left->text(), QStringLiteral("16"));
    left->setFocus();
    left->selectAll();
    QTest::keyClicks(left, QStringLiteral("64"));
    QTest::keyClick(left, Qt::Key_Return);
    QCOMPARE(ovolan->x(), 64);

    // A value the editor refuses is reported, and the field shows the property again.
    left->selectAll();
    QTest::keyClicks(left, QStringLiteral("left"));
    QTest::keyClick(left, Qt::Key_Return);
    QCOMPARE(Application()->GetLastExceptionMessage(),
             QStringLiteral("'left' is not a valid integer value"));
    QCOMPARE(ovolan->x(), 64);
    QCOMPARE(left->text(), QStringLiteral("64"));

    auto *name = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(QStringLiteral("Name")));
    QVERIFY(name);
    Place(window, QStringLiteral("TOvolan"), {16, 300});
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, ovolan->geometry().center());
    name = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(QStringLiteral("Name")));
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Ovolan2"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(Application()->GetLastExceptionMessage(),
             QStringLiteral("A component named Ovolan2 already exists"));
    QCOMPARE(ovolan->objectName(), QStringLiteral("Ovolan1"));
}

void TestDesigner::inspectorNamesEveryPropertyInFull()
{
    MainWindow &window = NewWindow();
    auto *table = window.Inspector->findChild<QTableWidget *>(QStringLiteral("PropertyTable"));
    QVERIFY(table);
    // The form's few short names, then a keyboard's longer ones, then the form's again.
    const auto check = [table](const char *what) {
        QVERIFY2(table->rowCount() > 0, what);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QModelIndex index = table->model()->index(row, 0);
            QStyleOptionViewItem option;
            option.initFrom(table->viewport());
            option.font = table->font();
            const int needed = table->itemDelegate()->sizeHint(option, index).width();
            QVERIFY2(table->columnWidth(0) >= needed,
                     qPrintable(QStringLiteral("%1: '%2' needs %3 pixels, the column has %4")
                                    .arg(QLatin1String(what), index.data().toString())
                                    .arg(needed)
                                    .arg(table->columnWidth(0))));
        }
    };
    check("form");
    QVERIFY(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(window.Inspector->PropertyNames().contains(QStringLiteral("ShowLevelHints")));
    check("keyboard");
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, {600, 400});
    QVERIFY(window.Form()->Selection().isEmpty());
    check("form again");
}

void TestDesigner::severalSelectedOfferOnlyMultiSelectProperties()
{
    MainWindow &window = NewWindow();
    QWidget *a = Place(window, QStringLiteral("TOvolan"), {8, 8});
    QWidget *b = Place(window, QStringLiteral("TOvolan"), {8, 300});
    QTest::mouseClick(window.Form(), Qt::LeftButton, Qt::ControlModifier, a->geometry().center());
    QCOMPARE(window.Form()->Selection().size(), 2);
    // Keys lacks paMultiSelect, and a name belongs to one component.
    QCOMPARE(window.Inspector->PropertyNames(),
             QStringList({"Left", "Top", "Width", "Height", "ScanMode", "ScanIntervalMs",
                          "ScanSwitchKey", "ScanStepKey", "DwellMs", "KeyPreview", "LongPressMs",
                          "Theme", "ShowLevelHints"}));
    // Values that differ show blank; a typed one goes to every component.
    auto *top = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(QStringLiteral("Top")));
    QVERIFY(top);
    QCOMPARE(top->text(), QString());
    auto *left = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(QStringLiteral("Left")));
    QCOMPARE(left->text(), QStringLiteral("8"));
    left->setFocus();
    left->selectAll();
    QTest::keyClicks(left, QStringLiteral("96"));
    QTest::keyClick(left, Qt::Key_Return);
    QCOMPARE(a->x(), 96);
    QCOMPARE(b->x(), 96);
    QCOMPARE(b->y(), 296);
}

void TestDesigner::touchPropertiesAreTypedAndStored()
{
    MainWindow &window = NewWindow();
    auto *keyboard = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(keyboard);
    const QList<std::pair<QString, QString>> typed{{"KeyPreview", "False"},
                                                   {"LongPressMs", "600"},
                                                   {"Theme", "thHighContrast"},
                                                   {"ShowLevelHints", "True"}};
    auto type = [&](const QString &property, const QString &text) {
        auto *edit = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(property));
        QVERIFY2(edit, qPrintable(property));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    // The defaults, as the inspector shows them.
    for (const auto &[property, shown] :
         QList<std::pair<QString, QString>>{{"KeyPreview", "True"},
                                            {"LongPressMs", "450"},
                                            {"Theme", "thPalette"},
                                            {"ShowLevelHints", "False"}}) {
        auto *edit = qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(property));
        QVERIFY2(edit, qPrintable(property));
        QCOMPARE(edit->text(), shown);
    }
    for (const auto &[property, text] : typed)
        type(property, text);
    QVERIFY(!keyboard->GetKeyPreview());
    QCOMPARE(keyboard->GetLongPressMs(), 600);
    QCOMPARE(keyboard->GetTheme(), TOvolan::thHighContrast);
    QVERIFY(keyboard->GetShowLevelHints());

    type(QStringLiteral("Theme"), QStringLiteral("thPurple"));
    QCOMPARE(Application()->GetLastExceptionMessage(),
             QStringLiteral("'thPurple' is not a value of Theme; use thPalette, thLight, thDark, "
                            "thHighContrast"));
    QCOMPARE(keyboard->GetTheme(), TOvolan::thHighContrast);

    const QString fileName = FTemp.filePath(QStringLiteral("touch.json"));
    QVERIFY(window.SaveFile(fileName));
    QVERIFY(ReadBytes(fileName).contains("\"Theme\": \"thHighContrast\""));
    MainWindow reopened;
    QVERIFY(reopened.OpenFile(fileName));
    auto *back = qobject_cast<TOvolan *>(reopened.Form()->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(back);
    QVERIFY(!back->GetKeyPreview());
    QCOMPARE(back->GetLongPressMs(), 600);
    QCOMPARE(back->GetTheme(), TOvolan::thHighContrast);
    QVERIFY(back->GetShowLevelHints());
}

// The switch keys are Qt::Key numbers; the inspector shows and takes their names, offers the
// common ones as they are typed, and the form file keeps the numbers, as it always has.
void TestDesigner::scanKeysAreTypedAndShownByName()
{
    MainWindow &window = NewWindow();
    auto *keyboard = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(keyboard);
    auto edit = [&](const QString &property) {
        return qobject_cast<QLineEdit *>(window.Inspector->ValueWidget(property));
    };
    auto type = [&](const QString &property, const QString &text) {
        QLineEdit *field = edit(property);
        QVERIFY2(field, qPrintable(property));
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        if (QCompleter *completer = field->completer();
            completer && completer->popup()->isVisible())
            QTest::keyClick(completer->popup(), Qt::Key_Escape);
        QTest::keyClick(field, Qt::Key_Return);
    };
    QVERIFY(edit("ScanSwitchKey") && edit("ScanStepKey"));
    QCOMPARE(edit("ScanSwitchKey")->text(), QStringLiteral("Space"));
    QCOMPARE(edit("ScanStepKey")->text(), QStringLiteral("Return"));

    struct Typed
    {
        const char *text;
        int key;
        const char *shown;
    };
    for (const Typed &typed :
         {Typed{"f1", Qt::Key_F1, "F1"}, Typed{"Page Up", Qt::Key_PageUp, "PgUp"},
          Typed{"escape", Qt::Key_Escape, "Esc"}, Typed{"1", Qt::Key_1, "1"}, Typed{"", 0, ""},
          Typed{"#7", 7, "#7"}, Typed{"Space", Qt::Key_Space, "Space"}}) {
        type("ScanSwitchKey", QLatin1String(typed.text));
        QCOMPARE(keyboard->GetScanSwitchKey(), typed.key);
        QCOMPARE(edit("ScanSwitchKey")->text(), QLatin1String(typed.shown));
    }
    for (const auto &[text, message] : QList<std::pair<QString, QString>>{
             {"Ctrl+A",
              "'Ctrl+A' holds modifiers; ScanSwitchKey takes one key alone, such as Space, "
              "Return or F1"},
             {"A, B", "'A, B' is not the name of one key; ScanSwitchKey takes a key such as Space, "
                      "Return or F1"},
             {"Nonsense",
              "'Nonsense' is not the name of one key; ScanSwitchKey takes a key such as "
              "Space, Return or F1"}}) {
        type("ScanSwitchKey", text);
        QCOMPARE(Application()->GetLastExceptionMessage(), message);
        QCOMPARE(keyboard->GetScanSwitchKey(), int(Qt::Key_Space));
        QCOMPARE(edit("ScanSwitchKey")->text(), QStringLiteral("Space"));
    }

    // Typed "pg", the list offers the Page keys; Down and Return choose the first, at once.
    QLineEdit *step = edit("ScanStepKey");
    step->setFocus();
    step->selectAll();
    QTest::keyClicks(step, "pg");
    QCompleter *completer = step->completer();
    QVERIFY(completer);
    QTRY_VERIFY(completer->popup()->isVisible());
    QStringList offered;
    for (int i = 0; i < completer->completionCount(); ++i) {
        completer->setCurrentRow(i);
        offered << completer->currentCompletion();
    }
    QCOMPARE(offered, QStringList({"PgUp", "PgDown"}));
    QTest::keyClick(completer->popup(), Qt::Key_Down);
    QTest::keyClick(completer->popup(), Qt::Key_Return);
    QCOMPARE(keyboard->GetScanStepKey(), int(Qt::Key_PageUp));
    QCOMPARE(step->text(), QStringLiteral("PgUp"));
    QVERIFY(window.isWindowModified());

    const QString fileName = FTemp.filePath(QStringLiteral("scan.json"));
    QVERIFY(window.SaveFile(fileName));
    QVERIFY2(ReadBytes(fileName).contains("\"ScanStepKey\": " + QByteArray::number(Qt::Key_PageUp)),
             ReadBytes(fileName).constData());
    MainWindow reopened;
    QVERIFY(reopened.OpenFile(fileName));
    auto *back = qobject_cast<TOvolan *>(reopened.Form()->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(back);
    QCOMPARE(back->GetScanStepKey(), int(Qt::Key_PageUp));
    QCOMPARE(back->GetScanSwitchKey(), int(Qt::Key_Space));
}

void TestDesigner::keysEllipsisOpensTheEditorAndMarksTheFormChanged()
{
    MainWindow &window = NewWindow();
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    QVERIFY(!window.isWindowModified());
    auto *ovolan = qobject_cast<TOvolan *>(window.Form()->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(ovolan);
    QTest::mouseClick(window.Form(), Qt::LeftButton, {}, ovolan->geometry().center());
    QToolButton *ellipsis = EllipsisOf(window, QStringLiteral("Keys"));
    QVERIFY(ellipsis);

    int buttons = -1;
    TKeyCollection *shown = nullptr;
    AnswerModal([&](QWidget *modal) {
        // The package's window is known here only by its class and component names.
        if (modal->inherits("TLayoutForm")) {
            QWidget *layout = modal;
            buttons = int(layout->findChild<QWidget *>(QStringLiteral("LayoutPanel"))
                              ->findChildren<TKeyControl *>()
                              .size());
            shown = ovolan->GetKeys()->GetItem(0)->Control ? ovolan->GetKeys() : nullptr;
            ClickButton(layout, QStringLiteral("CloseBtn"));
        }
    });
    QTest::mouseClick(ellipsis, Qt::LeftButton);
    QVERIFY2(AllModalsAnswered(), "the layout window never opened");
    QCOMPARE(shown, ovolan->GetKeys());
    QCOMPARE(buttons, ovolan->GetKeys()->GetCount());
    QVERIFY(window.isWindowModified());
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("keyboard.json[*]")));
    QVERIFY(Application()->GetExceptionMessages().isEmpty());
}

void TestDesigner::packageExceptionIsReportedAndTheDesignerGoesOn()
{
    MainWindow &window = NewWindow();
    QWidget *ovolan = Place(window, QStringLiteral("TOvolan"), {16, 16});
    QVERIFY(ovolan);
    window.Form()->SetModified(false);
    Application()->SetShowExceptionDialogs(true);
    Screen().OnActiveFormChange = [](TForm *) {
        throw Exception(QStringLiteral("the layout window cannot be shown"));
    };
    QString boxText;
    QString boxTitle;
    AnswerModal([&](QWidget *modal) {
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxText = box->text();
            boxTitle = box->windowTitle();
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        }
    });
    QTest::mouseClick(EllipsisOf(window, QStringLiteral("Keys")), Qt::LeftButton);
    QVERIFY2(AllModalsAnswered(), "no message box reported the exception");
    // Shown alone, the message begins a sentence.
    QCOMPARE(boxTitle, QStringLiteral("Error"));
    QCOMPARE(boxText, QStringLiteral("The layout window cannot be shown"));
    QCOMPARE(Application()->GetLastExceptionMessage(),
             QStringLiteral("the layout window cannot be shown"));
    QVERIFY(!window.isWindowModified());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!top->inherits("TLayoutForm"), "the layout window was left behind");
    // The designer goes on: the same button opens the editor once the cause is gone.
    Screen().OnActiveFormChange = nullptr;
    AnswerModal([](QWidget *modal) { ClickButton(modal, QStringLiteral("CloseBtn")); });
    QTest::mouseClick(EllipsisOf(window, QStringLiteral("Keys")), Qt::LeftButton);
    QVERIFY(window.isWindowModified());
}

void TestDesigner::formFileRoundTrip()
{
    MainWindow &window = NewWindow();
    auto *keyboard = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(keyboard);
    keyboard->GetKeys()->LoadFromFile(SourcePath(QStringLiteral("examples/pc-keyboard.kly")));
    keyboard->GetKeys()->GetItem(0)->SetKeyCaption(klAltGr, QStringLiteral("Échap ✓"));
    keyboard->setGeometry(16, 24, 640, 200);
    auto *empty = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {-8, 400}));
    empty->move(-8, 400);
    keyboard->SetScanMode(TOvolan::TScanMode::Step);
    keyboard->SetDwellMs(700);
    window.Form()->SetCaption(QStringLiteral("Två tangentbord"));
    window.Form()->resize(800, 600);

    const QString fileName = FTemp.filePath(QStringLiteral("round.json"));
    QCOMPARE(window.Form()->GetFormFileName(), QString());
    QVERIFY(window.SaveFile(fileName));
    QVERIFY(!window.isWindowModified());
    QCOMPARE(window.FileName(), fileName);
    // Packages learn where the form lies, to start their file dialogs there.
    QCOMPARE(window.Form()->GetFormFileName(), fileName);
    // Keys are stored once, inline under "Keys".
    QVERIFY(!ReadBytes(fileName).contains("KeysLayout"));

    MainWindow reopened;
    QVERIFY(reopened.OpenFile(fileName));
    DesignSurface *form = reopened.Form();
    QCOMPARE(form->GetFormFileName(), fileName);
    // The selection is drawn over the components read, once the form shows.
    reopened.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reopened));
    const auto *top = qobject_cast<QWidget *>(form->children().constLast());
    QVERIFY(top && top->isVisible() && !form->Components().contains(top));
    QCOMPARE(form->Caption(), QStringLiteral("Två tangentbord"));
    QCOMPARE(form->size(), QSize(800, 600));
    QCOMPARE(Names(form->Components()), QStringList({"Ovolan1", "Ovolan2"}));
    auto *keyboard2 = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    auto *empty2 = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan2")));
    QVERIFY(keyboard2 && empty2);
    QCOMPARE(keyboard2->geometry(), QRect(16, 24, 640, 200));
    QCOMPARE(empty2->pos(), QPoint(-8, 400));
    QCOMPARE(empty2->GetKeys()->GetCount(), 0);
    QCOMPARE(keyboard2->GetScanMode(), TOvolan::TScanMode::Step);
    QCOMPARE(keyboard2->GetDwellMs(), 700);
    QCOMPARE(empty2->GetScanMode(), TOvolan::TScanMode::Off);
    QVERIFY(ReadBytes(fileName).contains("\"ScanMode\": \"Step\""));
    QCOMPARE(KeysMismatch(*keyboard2->GetKeys(), *keyboard->GetKeys()), QString());
    // Saving what was read gives the same bytes: nothing was lost or reordered.
    QVERIFY(reopened.SaveFile(FTemp.filePath(QStringLiteral("again.json"))));
    QCOMPARE(ReadBytes(FTemp.filePath(QStringLiteral("again.json"))), ReadBytes(fileName));
}

void TestDesigner::colourPropertiesReadBackAsWritten_data()
{
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("refusal"); // empty: reads, and saves to the same bytes
    for (const char *colour : {"clBtnFace", "#c03020", "clNone", "$FF00000D"})
        QTest::newRow(colour) << colour << "";
    for (const char *colour : {"#+12345", "# 12345", "#0x1234", "$00123456"})
        QTest::newRow(colour) << colour
                              << QStringLiteral("component 1 (Panel1), property Color: '%1' is "
                                                "not a colour (use a name such as clWindowText "
                                                "or #rrggbb)")
                                     .arg(colour);
}

// A colour a form file holds as text, on a component of the library's own (a panel, put on the
// palette for this test alone).
void TestDesigner::colourPropertiesReadBackAsWritten()
{
    QFETCH(QString, colour);
    QFETCH(QString, refusal);
    TDesignRegistry &registry = TDesignRegistry::Instance();
    registry.BeginPackage(QStringLiteral("colour-test"));
    RegisterComponents(QStringLiteral("Colour Test"), {ComponentClass<TPanel>()});
    registry.EndPackage();
    const auto unregister = qScopeGuard([&] { registry.RemovePackage("colour-test"); });
    const QByteArray form =
        R"({"format": "ovolan-form", "version": 1, "form": {"name": "Form1"}, "components": [)"
        R"({"class": "TPanel", "name": "Panel1", "left": 0, "top": 0, "width": 10, "height": 10,)"
        R"( "properties": {"Color": ")" +
        colour.toLatin1() + R"("}}]})";
    try {
        const std::unique_ptr<DesignSurface> read = FormFromJson(form, "colours.json");
        QVERIFY2(refusal.isEmpty(), "read");
        const QByteArray written = FormToJson(*read);
        QVERIFY2(written.contains("\"Color\": \"" + colour.toLatin1() + "\""), written.constData());
        QCOMPARE(FormToJson(*FormFromJson(written, "colours.json")), written);
    } catch (const EFileError &e) {
        QCOMPARE(e.Message(), "cannot read form 'colours.json': " + refusal);
    }
}

void TestDesigner::badFormFileLeavesTheCurrentForm_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("reason");
    const QByteArray head =
        R"({"format": "ovolan-form", "version": 1, "form": {"name": "Form1"}, )";
    auto components = [&](const QByteArray &list) {
        return head + "\"components\": [" + list + "]}";
    };
    const QByteArray ovolan =
        R"({"class": "TOvolan", "name": "Ovolan1", "left": 0, "top": 0, "width": 10, "height": 10)";
    QTest::newRow("no file") << QByteArray() << "the file does not exist";
    QTest::newRow("not JSON") << QByteArray("{\n  \"format\": nope\n}")
                              << "not valid JSON: illegal value at line 2, column ";
    QTest::newRow("another format") << QByteArray(R"({"format": "ovolan-keyboard-layout"})")
                                    << "it is not a form file (format is not \"ovolan-form\")";
    QTest::newRow("newer version") << QByteArray(R"({"format": "ovolan-form", "version": 2})")
                                   << "version 2 is newer than this designer reads (1)";
    QTest::newRow("unknown class")
        << components(R"({"class": "TNoSuch", "name": "X"})")
        << "component 1: class TNoSuch is not registered by any loaded package";
    QTest::newRow("name twice") << components(ovolan + "}," + ovolan + "}")
                                << "component 2 (Ovolan1): the name is used twice";
    QTest::newRow("bad name") << components(R"({"class": "TOvolan", "name": "1st"})")
                              << "component 1: '1st' is not a valid component name";
    QTest::newRow("size out of range")
        << components(
               R"({"class": "TOvolan", "name": "A", "left": 0, "top": 0, "width": -5, "height": 10})")
        << "component 1 (A): width -5 is out of range 0..32767";
    QTest::newRow("unknown property") << components(ovolan + R"(, "properties": {"Colour": 3}})")
                                      << "component 1 (Ovolan1): TOvolan has no property Colour";
    QTest::newRow("class not a text") << components(R"({"class": 5, "name": "A"})")
                                      << "component 1: class must be a text, not a number";
    QTest::newRow("a key's member twice")
        << components(ovolan +
                      R"(, "properties": {"Keys": [{"type": 0, "left": 0, "top": 0, "width": 8,)"
                      R"( "height": 8}, {"type": 0, "left": 0, "top": 0, "width": 8, "height": 8,)"
                      R"( "font": {"height": -11, "height": -30}}]}})")
        << "component 1, property Keys: key 1: font: height is given twice, at line 1, "
           "column 336, so it is ambiguous";
    QTest::newRow("a theme of no name")
        << components(ovolan + R"(, "properties": {"Theme": "thPurple"}})")
        << "component 1 (Ovolan1), property Theme: must be one of thPalette, thLight, thDark, "
           "thHighContrast";
    QTest::newRow("a theme as a number")
        << components(ovolan + R"(, "properties": {"Theme": 2}})")
        << "component 1 (Ovolan1), property Theme: must be one of thPalette";
    QTest::newRow("a component's member twice")
        << components(ovolan + R"(, "top": 8})")
        << "component 1: top is given twice, at line 1, column 171, so it is ambiguous";
    QTest::newRow("control character in a text")
        << components(R"({"class": "TOvolan", "name": "A", "properties": {"Keys": [{"normal": )"
                      "{\"caption\": \"a\tb\"}}]}}")
        << "not valid JSON: control character U+0009 is not escaped in a text at line 1, "
           "column 166";
    QTest::newRow("bad key in the second component")
        << components(
               ovolan + "}, " +
               R"({"class": "TOvolan", "name": "Ovolan2", "left": 0, "top": 0, "width": 10, "height": 10, "properties": {"Keys": [{"type": 0, "left": 0, "top": 0, "width": 8, "height": 8}, {"type": 0, "left": 0, "top": 0, "width": 300, "height": 8}]}})")
        << "component 2 (Ovolan2), property Keys: key 1: width 300 is out of range 0..80";
}

void TestDesigner::badFormFileLeavesTheCurrentForm()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    MainWindow &window = NewWindow();
    const QString good = FTemp.filePath(QStringLiteral("good.json"));
    QVERIFY(window.OpenFile(SourcePath(QStringLiteral("examples/keyboard.json"))));
    QVERIFY(window.SaveFile(good));
    QWidget *ovolan = window.Form()->FindComponent(QStringLiteral("Ovolan1"));
    ovolan->move(40, 40);
    window.Form()->Modified();
    DesignSurface *before = window.Form();
    const QByteArray formBefore = FormToJson(*before);

    const QString bad = FTemp.filePath(QStringLiteral("bad.json"));
    QFile::remove(bad);
    if (!content.isEmpty())
        WriteFile(bad, content);
    QVERIFY(!window.OpenFile(bad));

    const QString message = Application()->GetLastExceptionMessage();
    QVERIFY2(message.startsWith(QStringLiteral("cannot read form '%1': %2").arg(bad, reason)),
             qPrintable(message));
    QCOMPARE(window.Form(), before);
    QCOMPARE(FormToJson(*window.Form()), formBefore);
    QCOMPARE(window.FileName(), good);
    QVERIFY(window.isWindowModified());
}

void TestDesigner::failedSaveKeepsTheFormModified()
{
    MainWindow &window = NewWindow();
    Place(window, QStringLiteral("TOvolan"), {16, 16});
    const QString target = FTemp.filePath(QStringLiteral("no-such-folder/form.json"));
    QVERIFY(!window.SaveFile(target));
    QVERIFY2(Application()->GetLastExceptionMessage().contains(target),
             qPrintable(Application()->GetLastExceptionMessage()));
    QVERIFY(window.FileName().isEmpty());
    QVERIFY(window.isWindowModified());
    QVERIFY(!QFile::exists(target));
}

void TestDesigner::formOfAHundredThousandKeysSavesAndLoads()
{
    MainWindow &window = NewWindow();
    auto *keyboard = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(keyboard);
    // Handed over in one list: adding keys one by one checks each against all before it.
    TKeyList list;
    for (int i = 0; i < 100000; ++i) {
        auto &key = list.emplace_back(std::make_unique<TKey>(TKeyType(i % KeyTypeCount)));
        key->Left = i % 250 * 8;
        key->Top = i / 250 * 8;
        key->Width = 8;
        key->Height = 8;
        key->SetKeyCaption(klNormal, QString::number(i));
        key->SetKeyValue(klShift, QStringLiteral("S"));
        if (i % 100 == 0)
            key->Font.SetHeight(-20);
    }
    TKeyCollection keys;
    keys.ReplaceKeys(std::move(list));
    keyboard->SetKeys(&keys);
    const QString fileName = FTemp.filePath(QStringLiteral("large.json"));
    QVERIFY2(window.SaveFile(fileName), qPrintable(Application()->GetLastExceptionMessage()));

    const std::unique_ptr<DesignSurface> form = ReadFormFile(fileName);
    auto *read = qobject_cast<TOvolan *>(form->FindComponent(QStringLiteral("Ovolan1")));
    QVERIFY(read);
    QCOMPARE(read->GetKeys()->GetCount(), 100000);
    for (int i : {0, 1, 100, 54321, 99999})
        QVERIFY2(read->GetKeys()->GetItem(i)->SameFields(*keys.GetItem(i)),
                 qPrintable(QString::number(i)));
}

void TestDesigner::formTooLargeToReadBackIsNotSaved()
{
    MainWindow &window = NewWindow();
    const QString fileName = FTemp.filePath(QStringLiteral("kept.json"));
    QVERIFY(window.SaveFile(fileName));
    const QByteArray old = ReadBytes(fileName);
    auto *keyboard = qobject_cast<TOvolan *>(Place(window, QStringLiteral("TOvolan"), {16, 16}));
    QVERIFY(keyboard);
    // Each U+0001 is written as six bytes, so a caption of this length passes the limit.
    auto *key = new TKey;
    key->SetKeyCaption(klNormal, QString(MaxFormFileSize / 6 + 1, QChar(1)));
    keyboard->GetKeys()->AddKey(key);

    QVERIFY(!window.SaveFile(fileName));
    const QString message = Application()->GetLastExceptionMessage();
    QVERIFY2(
        message.startsWith(QStringLiteral("cannot save form '%1': it would take ").arg(fileName)) &&
            message.contains(QStringLiteral("more than the 67108864 that can be read back")),
        qPrintable(message));
    QCOMPARE(ReadBytes(fileName), old);
    QCOMPARE(QDir(FTemp.path()).entryList({"kept.json*"}, QDir::Files | QDir::Hidden),
             QStringList({"kept.json"}));
    QVERIFY(window.isWindowModified());
}

void TestDesigner::closingWithUnsavedChangesAsks_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("save") << "SaveButton" << true << true;
    QTest::newRow("discard") << "DiscardButton" << true << false;
    QTest::newRow("cancel") << "CancelButton" << false << false;
}

void TestDesigner::closingWithUnsavedChangesAsks()
{
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    MainWindow &window = NewWindow();
    const QString fileName = FTemp.filePath(QStringLiteral("closing.json"));
    QVERIFY(window.SaveFile(fileName));
    const QByteArray empty = ReadBytes(fileName);
    Place(window, QStringLiteral("TOvolan"), {16, 16});
    QVERIFY(window.isWindowModified());

    AnswerModal([&](QWidget *box) { ClickButton(box, answer); });
    window.close();
    QVERIFY2(AllModalsAnswered(), "closing did not ask");
    QCOMPARE(window.isVisible(), !closes);
    QCOMPARE(ReadBytes(fileName) != empty, saved);
}

OVOLAN_TEST_MAIN(TestDesigner)
#include "tst_designer.moc"
