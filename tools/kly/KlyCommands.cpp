/*
 * Turns a command line into one run of check, render, import or export and an exit status. RunKly
 * hands the arguments to RunArguments, which answers help and version itself or finds the command
 * by name in the Commands table. RunCommand then builds a parser for that entry, settles help,
 * FILE and the output file, and calls the entry's Run with arguments already checked for shape.
 * The Run functions check option values themselves and report their failures through Err. An
 * Exception they let through ends in RunKly, which reports it the same way.
 */
#include "KlyCommands.h"

#include "FileIO.h"
#include "KlyCheck.h"
#include "KlyFormat.h"
#include "KlyRender.h"
#include "RawData.h"
#include "SysUtils.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QImageWriter>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

// Output that cannot be written (past a file-size limit, on a full disk) is an error like any
// other: raises EFileError, which the command reports.
void Out(const QString &text)
{
    // The line end is added here, so callers pass text without one; the help texts, which end in a
    // newline, are cut by one character first.
    WriteToStream(stdout, text.toLocal8Bit() + '\n', QStringLiteral("standard output"));
}

// Lets no Exception out, so it can be called from inside a catch block, as most of the callers
// below do.
void Err(const QString &text)
{
    // Where standard error cannot be written, nothing can be told.
    try {
        WriteToStream(stderr, (QStringLiteral("kly: ") + text).toLocal8Bit() + '\n',
                      QStringLiteral("standard error"));
    } catch (const Exception &) {
    }
}

const char GeneralHelp[] =
    "Usage: kly COMMAND [options] FILE\n"
    "Checks, draws and converts on-screen keyboard layouts (.kly files).\n"
    "\n"
    "Commands:\n"
    "  check FILE               list what keeps a layout from working on a touch screen\n"
    "  render FILE -o OUT.png   draw the keyboard as it shows at run time\n"
    "  import FILE.json -o OUT.kly\n"
    "                           read keyboard-layout-editor raw data into a layout\n"
    "  export FILE.kly -o OUT.json\n"
    "                           write a layout as keyboard-layout-editor raw data\n"
    "\n"
    "Options:\n"
    "  -h, --help               show this help; 'kly COMMAND --help' shows a command's\n"
    "  -v, --version            show the version\n";

// One command: its parser, and what it does once the arguments are read.
struct Command
{
    // Compared with the first argument exactly, case included.
    const char *Name;
    // Printed after "Usage: kly " in the command's help, so it starts with the command's name.
    const char *Synopsis;
    const char *Description;
    // When true, RunCommand refuses to run without a non-empty output file, and AddOptions has to
    // add OutputOption for it to find one.
    bool NeedsOutput;
    std::function<void(QCommandLineParser &)> AddOptions;
    // Gets the parsed options and the single FILE, and returns a KlyExit value.
    std::function<int(const QCommandLineParser &, const QString &file)> Run;
};

// Shared by the AddOptions functions that register these options and the code that reads them, so
// that both sides use the same names.
const QCommandLineOption OutputOption({QStringLiteral("o"), QStringLiteral("output")},
                                      QStringLiteral("Write to <file>."), QStringLiteral("file"));
const QCommandLineOption QuietOption({QStringLiteral("q"), QStringLiteral("quiet")},
                                     QStringLiteral("Print no warnings."));
const QCommandLineOption NoRotationOption(QStringLiteral("no-rotation"),
                                          QStringLiteral("Refuse rotated keys instead of placing "
                                                         "them upright."));

// Reads an option's value, or its default where the option was not given. Both bounds are allowed.
// On bad input it prints the message itself and returns nullopt, so the caller has only to return
// keUsage.
std::optional<double> ReadNumber(const QCommandLineParser &parser, const QString &option,
                                 double low, double high)
{
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || !(value >= low && value <= high)) {
        Err(QStringLiteral("--%1 must be a number from %2 to %3, not '%4'")
                .arg(option)
                .arg(low)
                .arg(high)
                .arg(parser.value(option)));
        return std::nullopt;
    }
    return value;
}

// Prints one line for each problem and then a summary, all on standard output. Exceptions from
// loading are handled here, while those from writing pass on to RunKly, which returns keProblems.
int RunCheck(const QCommandLineParser &parser, const QString &file)
{
    CheckOptions options;
    // Both numbers are read before either is tested, so two bad options give two messages in one
    // run.
    const auto minSize = ReadNumber(parser, QStringLiteral("min-size"), 0.1, 100);
    const auto dpi = ReadNumber(parser, QStringLiteral("dpi"), 10, 2400);
    if (!minSize || !dpi)
        return keUsage;
    options.MinTargetMm = *minSize;
    options.Dpi = *dpi;
    TKeyCollection keys;
    try {
        keys.LoadFromFile(file);
    } catch (const Exception &e) {
        // Status 2 rather than 1, because for this command 1 means that the layout was read and
        // has problems.
        Err(e.Message());
        return keUsage;
    }
    const std::vector<LayoutProblem> problems = CheckLayout(keys, options);
    // The lines go out in blocks of one buffer: a layout may have a hundred thousand problems.
    QString lines;
    for (const LayoutProblem &problem : problems) {
        lines.append(file).append(QLatin1StringView(": "));
        AppendProblemText(lines, keys, options, problem);
        lines.append(QLatin1Char('\n'));
        // Tested after a whole line, so a block may run past 65536 characters by part of a line,
        // and converting it to the local encoding never splits a character between two blocks.
        if (lines.size() >= 1 << 16) {
            WriteToStream(stdout, lines.toLocal8Bit(), QStringLiteral("standard output"));
            // Unlike clear(), resize(0) keeps the allocated memory, so the next block fills the
            // same buffer.
            lines.resize(0);
        }
    }
    // What remains after the last full block; it has to go out before the summary, which goes to
    // the same stream.
    WriteToStream(stdout, lines.toLocal8Bit(), QStringLiteral("standard output"));
    // With the defaults this reads "touch targets of 7 mm at 96 dpi": arg() writes a double
    // without trailing zeros.
    const QString rule = QStringLiteral("touch targets of %1 mm at %2 dpi")
                             .arg(options.MinTargetMm)
                             .arg(options.Dpi);
    if (problems.empty()) {
        Out(QStringLiteral("%1: no problems in %2 keys (%3)")
                .arg(file)
                .arg(keys.GetCount())
                .arg(rule));
        return keOk;
    }
    Out(QStringLiteral("%1: %2 problem%3 in %4 keys (%5)")
            .arg(file)
            .arg(problems.size())
            .arg(problems.size() == 1 ? "" : "s")
            .arg(keys.GetCount())
            .arg(rule));
    return keProblems;
}

// Bad option values give keUsage before the file is touched; from loading the layout on, a failure
// gives keProblems.
int RunRender(const QCommandLineParser &parser, const QString &file)
{
    // The limits are those RenderLayout enforces by throwing. Testing them here first makes a bad
    // scale an argument error with status 2 instead of a failed picture with status 1.
    const auto scale = ReadNumber(parser, QStringLiteral("scale"), MinRenderScale, MaxRenderScale);
    if (!scale)
        return keUsage;
    const QString levelName = parser.value(QStringLiteral("level"));
    const QStringList levels{QStringLiteral("normal"), QStringLiteral("shift"),
                             QStringLiteral("altgr")};
    // The position in the list is cast to TKeyLevel below, so the names must stay in that enum's
    // order: "shift" gives 1, and an unknown name, or "Shift" with a capital, gives -1.
    const int level = int(levels.indexOf(levelName));
    if (level < 0) {
        Err(QStringLiteral("--level must be normal, shift or altgr, not '%1'").arg(levelName));
        return keUsage;
    }
    const QString themeName = parser.value(QStringLiteral("theme"));
    const QStringList themes{QStringLiteral("palette"), QStringLiteral("light"),
                             QStringLiteral("dark"), QStringLiteral("highcontrast")};
    // As with the levels, the index becomes the TTheme value, so "dark" stands for 2 and a new
    // name has to go where its enumerator stands.
    const int theme = int(themes.indexOf(themeName));
    if (theme < 0) {
        Err(QStringLiteral("--theme must be palette, light, dark or highcontrast, not '%1'")
                .arg(themeName));
        return keUsage;
    }
    try {
        TKeyCollection keys;
        keys.LoadFromFile(file);
        const QImage image = RenderLayout(keys, TKeyLevel(level), *scale, TOvolan::TTheme(theme));
        // The picture is encoded in memory first, so an encoding that fails leaves the output file
        // untouched.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file suffix to take it from; the output is
        // PNG whatever OUT is called.
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            throw Exception(
                QStringLiteral("cannot make the picture: %1").arg(writer.errorString()));
        WriteFileAtomically(parser.value(OutputOption), png, QStringLiteral("picture"));
    } catch (const Exception &e) {
        Err(e.Message());
        return keProblems;
    }
    return keOk;
}

// Reads, converts, warns and saves in that order; a failure at any step ends the command with
// keProblems.
int RunImport(const QCommandLineParser &parser, const QString &file)
{
    try {
        const QByteArray bytes = ReadSmallFile(file, MaxLayoutFileSize, QStringLiteral("raw data"));
        RawImport imported;
        RawImportOptions options;
        options.Rotation = !parser.isSet(NoRotationOption);
        // Conversion errors get the file's name put before them and go on to the outer catch,
        // which prints them. Errors from reading the file above bypass this and are printed as
        // they are.
        try {
            imported = KeysFromRawData(bytes, options);
        } catch (const Exception &e) {
            // The two-argument arg() fills both places in one pass, so a "%2" in the file's name
            // is not taken for a place marker.
            throw Exception(QStringLiteral("cannot import '%1': %2").arg(file, e.Message()));
        }
        // Warnings come before the save, so they are seen even if the save fails. The quiet option
        // silences these and not the errors.
        if (!parser.isSet(QuietOption))
            for (const QString &warning : imported.Warnings)
                Err(QStringLiteral("warning: %1: %2").arg(file, warning));
        // Counted before the keys are moved into the collection, since the moved-from list can no
        // longer be relied on for its size.
        const int count = int(imported.Keys.size());
        TKeyCollection keys;
        keys.ReplaceKeys(std::move(imported.Keys));
        keys.SaveToFile(parser.value(OutputOption));
        // Still inside the try: if standard output cannot be written, the status is keProblems
        // although the layout is already saved.
        Out(QStringLiteral("%1: %2 keys written to %3")
                .arg(file)
                .arg(count)
                .arg(parser.value(OutputOption)));
    } catch (const Exception &e) {
        Err(e.Message());
        return keProblems;
    }
    return keOk;
}

// The reverse of RunImport, with the same order of warnings, file and closing line. A layout that
// cannot be loaded gives keProblems here, not keUsage as in RunCheck.
int RunExport(const QCommandLineParser &parser, const QString &file)
{
    try {
        TKeyCollection keys;
        keys.LoadFromFile(file);
        const RawExport exported = RawDataFromKeys(keys);
        if (!parser.isSet(QuietOption))
            for (const QString &warning : exported.Warnings)
                Err(QStringLiteral("warning: %1: %2").arg(file, warning));
        // What import reads back.
        WriteFileAtomically(parser.value(OutputOption), exported.Bytes, QStringLiteral("raw data"),
                            MaxLayoutFileSize);
        Out(QStringLiteral("%1: %2 keys written to %3")
                .arg(file)
                .arg(keys.GetCount())
                .arg(parser.value(OutputOption)));
    } catch (const Exception &e) {
        Err(e.Message());
        return keProblems;
    }
    return keOk;
}

// Each entry lists its values in the order of Command's fields. A new command needs an entry here
// and its own lines in GeneralHelp, which is not built from this table.
const Command Commands[] = {
    {"check", "check [options] FILE",
     "Lists what keeps a layout from working on a touch screen, each problem with the key's\n"
     "index (counted from 0, as in the file) and place: keys that overlap, keys off the\n"
     "2000x1500 pixel surface or at negative positions, Normal keys with no value, and keys\n"
     "smaller than a touch target. The default target, 7 mm at 96 dpi, is the common touch\n"
     "guideline's minimum where a miss is undone in a gesture or two, as a mistyped key is\n"
     "with Backspace; use --min-size 9 where a miss is costly. Keys given a face or font\n"
     "colour of their own are checked for a caption that contrasts less than 4.5:1 with its\n"
     "face (WCAG's level AA), on the light theme where only one of the two is their own.\n"
     "Exit status: 0 no problems, 1 problems, 2 a file that is no readable layout.",
     false,
     [](QCommandLineParser &p) {
         // The default is text that goes through ReadNumber like a typed value. RunCheck always
         // overwrites the CheckOptions fields, so these defaults count on the command line, not
         // the ones in the struct.
         p.addOption({QStringLiteral("min-size"),
                      QStringLiteral("Smallest touch target, in millimetres (default 7)."),
                      QStringLiteral("mm"), QStringLiteral("7")});
         p.addOption({QStringLiteral("dpi"),
                      QStringLiteral("Pixel density of the screen (default 96)."),
                      QStringLiteral("dpi"), QStringLiteral("96")});
     },
     RunCheck},
    {"render", "render [options] FILE -o OUT.png",
     "Draws the keyboard as it shows at run time into a PNG picture, with no display needed.\n"
     "Exit status: 0 done, 1 the layout or the picture failed, 2 bad arguments.",
     true,
     [](QCommandLineParser &p) {
         p.addOption(OutputOption);
         p.addOption({QStringLiteral("scale"),
                      QStringLiteral("Draw at <s> times the natural size (default 1)."),
                      QStringLiteral("s"), QStringLiteral("1")});
         // The default has to be one of the names RunRender lists, because it is looked up there
         // like a typed one; the same holds for the theme.
         p.addOption({QStringLiteral("level"),
                      QStringLiteral("Show the captions of normal, shift or altgr (default "
                                     "normal)."),
                      QStringLiteral("level"), QStringLiteral("normal")});
         p.addOption({QStringLiteral("theme"),
                      QStringLiteral("Draw in the palette, light, dark or highcontrast theme "
                                     "(default palette)."),
                      QStringLiteral("theme"), QStringLiteral("palette")});
     },
     RunRender},
    {"import", "import [options] FILE.json -o OUT.kly",
     "Reads keyboard-layout-editor raw data (strict JSON, or the editor's relaxed form with\n"
     "bare property names) into a layout. A key unit becomes 8 layout units; positions off\n"
     "the 1/8-key grid are rounded with a warning. Keys that share a rotation (r, rx, ry)\n"
     "stand upright, their cluster moved so that its centre lies where the rotation puts it.\n"
     "Legends are HTML, placed by the alignment flag 'a' (0 to 7); names of special keys\n"
     "(Shift, Enter, Tab, the arrows, F1 to F12, ...) give the key its type; otherwise the\n"
     "left and centre legends give Shift (top) and Normal (bottom), the bottom right one\n"
     "Alt Gr, and a single capital letter Normal lower case and Shift upper case. A key with\n"
     "legends on its front only is read from those. Blank keys 3 units or wider are space\n"
     "bars. The legend colour 't' becomes the key's font colour and the key colour 'c' its\n"
     "face colour. What is not kept (other legends, second rectangles, decals, ghosting,\n"
     "...) is warned about, once for each key.\n"
     "Exit status: 0 done, 1 the data or the layout failed, 2 bad arguments.",
     true,
     [](QCommandLineParser &p) {
         p.addOption(OutputOption);
         p.addOption(NoRotationOption);
         p.addOption(QuietOption);
     },
     RunImport},
    {"export", "export [options] FILE.kly -o OUT.json",
     "Writes a layout as keyboard-layout-editor raw data, one row per line, so that the\n"
     "keyboard community's tools open it. Legends go back to the places an import read them\n"
     "from, the font colour is written as the legend colour 't' and the face colour as the\n"
     "key colour 'c'. Raw data holds legends,\n"
     "not values or fonts: whatever would read back otherwise is warned about, for each key.\n"
     "Exit status: 0 done, 1 the layout or the data failed, 2 bad arguments.",
     true,
     [](QCommandLineParser &p) {
         p.addOption(OutputOption);
         p.addOption(QuietOption);
     },
     RunExport},
};

// Parses what follows the command's name, then checks in turn for bad options, a request for help,
// the number of files and the output file, so the first of these that applies decides the answer.
int RunCommand(const Command &command, const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(command.Description));
    const QCommandLineOption help = parser.addHelpOption();
    command.AddOptions(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to read."));
    const QString tryHelp = QStringLiteral("try 'kly %1 --help'").arg(command.Name);
    // parse() reports failure by its result, where process() would print and exit by itself,
    // bypassing Err and the exit statuses. It skips the first element as the program's name, so
    // "kly" is put in front of the cut list.
    if (!parser.parse(QStringList{QStringLiteral("kly")} + arguments)) {
        Err(parser.errorText() + QStringLiteral("; ") + tryHelp);
        return keUsage;
    }
    // Asked before FILE and the output are required, so that "kly render --help" works alone.
    // addHelpOption also registers --help-all, which gets the same text here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        QString text = parser.helpText();
        // Drops Qt's own usage line but keeps its line break, so that the synopsis takes its
        // place; chopped(1) then removes the final newline that Out adds again.
        text = text.mid(text.indexOf(QLatin1Char('\n')));
        Out("Usage: kly " + QString::fromUtf8(command.Synopsis) + text.chopped(1));
        return keOk;
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() != 1) {
        Err((files.isEmpty() ? QStringLiteral("no FILE given")
                             : QStringLiteral("one FILE only, not %1").arg(files.size())) +
            QStringLiteral("; ") + tryHelp);
        return keUsage;
    }
    // NeedsOutput is tested first because check does not register the output option, and asking
    // the parser for an unregistered one makes Qt print a warning. An empty name, as in -o "",
    // counts as none given.
    if (command.NeedsOutput && parser.value(OutputOption).isEmpty()) {
        Err(QStringLiteral("no output file given (-o OUT); ") + tryHelp);
        return keUsage;
    }
    return command.Run(parser, files.first());
}

int RunArguments(const QStringList &arguments)
{
    // value() gives an empty string where the list is too short, so a bare "kly" reaches the "no
    // command given" message without a separate length test.
    const QString first = arguments.value(1);
    if (first == QLatin1String("-h") || first == QLatin1String("--help") ||
        first == QLatin1String("help")) {
        Out(QString::fromUtf8(GeneralHelp).chopped(1));
        return keOk;
    }
    if (first == QLatin1String("-v") || first == QLatin1String("--version")) {
        Out(QStringLiteral("kly %1").arg(QCoreApplication::applicationVersion()));
        return keOk;
    }
    if (first.isEmpty()) {
        Err(QStringLiteral("no command given; try 'kly --help'"));
        return keUsage;
    }
    // mid(2) drops the program's name and the command: "kly render a.kly -o b.png" passes on
    // "a.kly", "-o" and "b.png".
    for (const Command &command : Commands)
        if (first == QLatin1String(command.Name))
            return RunCommand(command, arguments.mid(2));
    Err(QStringLiteral("'%1' is not a command; try 'kly --help'").arg(first));
    return keUsage;
}

} // namespace

// The outermost catch: it takes what the commands do not handle themselves, such as standard
// output that cannot be written while help or the list of problems is printed. Exceptions of types
// other than Exception are not caught.
int RunKly(const QStringList &arguments)
{
    try {
        return RunArguments(arguments);
    } catch (const Exception &e) {
        Err(e.Message());
        return keProblems;
    }
}
