/*
 * Runs the form designer from command line to exit code. DesignerMain settles the Qt platform,
 * makes the application, reads the options and loads the packages, in that order, and then
 * branches: a listing ends before any window exists, screenshots are taken of a shown window
 * without entering the main event loop, and otherwise that loop runs until the user quits.
 * Failures that end a run are printed to stderr and return 1, while a command line with too many
 * form files returns 2.
 */
#include "DesignerApp.h"

#include "ComponentPalette.h"
#include "DesignSurface.h"
#include "FileIO.h"
#include "Forms.h"
#include "MainWindow.h"
#include "ObjectInspector.h"
#include "PackageManager.h"
#include "SysUtils.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QImage>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Null until UseOffscreenWhenHeadless installs the filter below; it then holds the handler that
// was replaced, so that other messages still reach it.
QtMessageHandler PreviousMessageHandler = nullptr;

// The offscreen platform has no window manager to pass a window's size limits to, and says so
// for every window that has them; pictures lose nothing by it.
void DropSizeHintNotice(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg &&
        message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    if (PreviousMessageHandler)
        PreviousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Listing, screenshots and help need no display: they run on Qt's offscreen platform, decided
// before the application object exists.
void UseOffscreenWhenHeadless(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--packages") || !std::strcmp(argv[i], "--screenshot") ||
            !std::strcmp(argv[i], "--screenshot-keys") || !std::strcmp(argv[i], "--help") ||
            !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--version") ||
            !std::strcmp(argv[i], "-v")) {
            // Set only on a match, so that an ordinary run keeps the platform of its environment
            // and Qt's own message handling. One match settles it, and the handler is installed
            // once.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            PreviousMessageHandler = qInstallMessageHandler(&DropSizeHintNotice);
            return;
        }
    }
}

void PrintError(const QString &message)
{
    std::fprintf(stderr, "ovolan-designer: %s\n", qPrintable(message));
}

// Returns an exit code, 0 or 1. The PNG is encoded in memory first, so a picture that is null or
// cannot be encoded is reported before the file is touched.
int SaveShot(const QImage &image, const QString &fileName)
{
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        PrintError(QCoreApplication::translate("DesignerApp", "cannot make screenshot '%1'")
                       .arg(fileName));
        return 1;
    }
    try {
        WriteFileAtomically(fileName, png, QStringLiteral("screenshot"));
    } catch (const Exception &e) {
        PrintError(e.Message());
        return 1;
    }
    return 0;
}

// Opens the Keys editor of the form's first TOvolan, photographs it as soon as it shows, and
// closes it again.
int ShootKeysEditor(MainWindow &window, const QString &fileName)
{
    QWidget *ovolan = nullptr;
    for (QWidget *component : window.Form()->Components()) {
        if (component->inherits("TOvolan")) {
            ovolan = component;
            break;
        }
    }
    if (!ovolan) {
        PrintError(QCoreApplication::translate(
            "DesignerApp", "the form holds no TOvolan whose keys could be shown"));
        return 1;
    }
    window.Form()->Select({ovolan});
    QWidget *cell = window.Inspector->ValueWidget(QStringLiteral("Keys"));
    QToolButton *button =
        cell ? cell->findChild<QToolButton *>(QStringLiteral("KeysButton")) : nullptr;
    if (!button) {
        PrintError(QCoreApplication::translate("DesignerApp",
                                               "no package gives the Keys property an editor"));
        return 1;
    }
    int result = 1;
    const QDeadlineTimer deadline(10000);
    // Each call that finds no visible modal widget asks for another in 20 ms, until 10 seconds
    // have passed; result stays 1 unless a shot is saved. Closing the widget is what lets click()
    // below return.
    std::function<void()> poll = [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            result = SaveShot(modal->grab().toImage(), fileName);
            modal->close();
        } else if (!deadline.hasExpired()) {
            QTimer::singleShot(20, poll);
        }
    };
    // Queued before the click, because the editor's modal loop runs inside click() and fires the
    // timer. The lambda refers to locals here, so click() is counted on to hold until the editor
    // closes.
    QTimer::singleShot(20, poll);
    button->click();
    return result;
}

} // namespace

void NameDesignerApplication()
{
    QApplication::setApplicationName(QStringLiteral("ovolan-designer"));
    // No display name: Qt would append it to every window's title, and each window shows
    // exactly its own caption.
    QApplication::setApplicationVersion(QStringLiteral("1.0.0"));
}

namespace {

// The command line, read.
struct TDesignerOptions
{
    bool List = false;
    QStringList Packages;
    QString Shot, KeysShot;
    QString FormFile;
};

// Exits the program for --help and --version; nullopt for a command line it cannot take.
std::optional<TDesignerOptions> ReadCommandLine(const QApplication &app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "DesignerApp", "Form designer hosting design-time packages such as OvolanDN6."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption listOption(
        QStringLiteral("packages"),
        QCoreApplication::translate(
            "DesignerApp", "Print the loaded packages and what they registered, then exit."));
    const QCommandLineOption packageOption(
        QStringLiteral("package"),
        QCoreApplication::translate(
            "DesignerApp", "Load the package library <path> too (may be given more than once)."),
        QStringLiteral("path"));
    const QCommandLineOption shotOption(
        QStringLiteral("screenshot"),
        QCoreApplication::translate("DesignerApp",
                                    "Render the main window with the form to <png> and exit."),
        QStringLiteral("png"));
    const QCommandLineOption keysShotOption(
        QStringLiteral("screenshot-keys"),
        QCoreApplication::translate(
            "DesignerApp", "Render the Keys editor of the form's first TOvolan to <png> and exit."),
        QStringLiteral("png"));
    parser.addOptions({listOption, packageOption, shotOption, keysShotOption});
    parser.addPositionalArgument(
        QStringLiteral("form"),
        QCoreApplication::translate("DesignerApp", "The form file to open."),
        QStringLiteral("[form]"));
    // Ends the program itself for help, the version, an unknown option or a missing value, so what
    // is left to check here is the number of form files.
    parser.process(app);
    if (parser.positionalArguments().size() > 1) {
        PrintError(QCoreApplication::translate("DesignerApp", "give at most one form file"));
        return std::nullopt;
    }
    // Filled in the order the struct declares its fields. Packages takes every --package given, a
    // picture option the last value given, and value(0) is empty when no form was named.
    return TDesignerOptions{parser.isSet(listOption), parser.values(packageOption),
                            parser.value(shotOption), parser.value(keysShotOption),
                            parser.positionalArguments().value(0)};
}

int TakeScreenshots(MainWindow &window, const TDesignerOptions &options)
{
    QApplication::processEvents();
    int result = 0;
    // The first component selected shows its properties, the package's editor among them.
    const QList<QWidget *> components = window.Form()->Components();
    if (!components.isEmpty())
        window.Form()->Select({components.first()});
    QApplication::processEvents();
    // The main window goes first, since ShootKeysEditor may change the selection. With both
    // options given, the second picture is tried only if the first was saved.
    if (!options.Shot.isEmpty())
        result = SaveShot(window.grab().toImage(), options.Shot);
    if (result == 0 && !options.KeysShot.isEmpty())
        result = ShootKeysEditor(window, options.KeysShot);
    // Nothing the screenshots did is to be saved.
    window.Form()->SetModified(false);
    return result;
}

} // namespace

int DesignerMain(int argc, char **argv)
{
    // Has to come before TApplication, which reads the platform from the environment as it is
    // constructed.
    UseOffscreenWhenHeadless(argc, argv);
    TApplication app(argc, argv);
    NameDesignerApplication();
    const std::optional<TDesignerOptions> read = ReadCommandLine(app);
    if (!read)
        return 2;
    const TDesignerOptions &options = *read;

    // Declared before the window, so it is destroyed after it: the window and the components on
    // its form go first.
    PackageManager packages;
    packages.LoadPackages({DefaultPackageDirectory()}, options.Packages);
    for (const QString &error : packages.Errors())
        PrintError(error);

    if (options.List) {
        try {
            WriteToStream(stdout, packages.Listing().toUtf8(), QStringLiteral("standard output"));
        } catch (const Exception &e) {
            PrintError(e.Message());
            return 1;
        }
        return packages.Errors().isEmpty() ? 0 : 1;
    }

    const bool shooting = !options.Shot.isEmpty() || !options.KeysShot.isEmpty();
    // A person is there to read a message box, except while taking screenshots.
    app.SetShowExceptionDialogs(!shooting);
    MainWindow window;
    window.resize(1100, 700);
    // A form that cannot be opened ends the run only when taking screenshots; otherwise the
    // designer goes on with its window.
    if (!options.FormFile.isEmpty() && !window.OpenFile(options.FormFile) && shooting)
        return 1;
    window.show();
    if (shooting)
        return TakeScreenshots(window, options);

    // The errors are already on stderr; here the user sees them too. The zero timer waits for
    // exec() to start, so the message comes once the window is shown, and packages can be captured
    // by reference because it lives until exec() has returned.
    if (!packages.Errors().isEmpty()) {
        QTimer::singleShot(0, &app, [&app, &packages] {
            app.HandleException(QCoreApplication::translate(
                                    "DesignerApp", "Some packages could not be loaded:\n\n%1")
                                    .arg(packages.Errors().join(QStringLiteral("\n\n"))));
        });
    }
    return app.exec();
}
