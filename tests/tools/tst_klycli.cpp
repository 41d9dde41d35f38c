/*
 * Starts the kly program as a child process in a temporary directory and checks its exit status,
 * both output streams and the files it writes. init fills a new directory with layouts and raw
 * data, good and bad, for the tests to name by relative path. Most commands go through Run, which
 * returns status and output together; the tests that need a file-size limit or a small file system
 * set up their own QProcess. Results are read back with the program's own classes where the
 * content matters.
 */
#include "Forms.h"
#include "KlyCommands.h"
#include "KlyFormat.h"
#include "ModalHelper.h"
#include "RawData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

// The `kly` program as scripts use it: exit statuses, where messages go, and that a failed command
// leaves no output file behind. It runs without a display and without QT_QPA_PLATFORM.
class TestKlyCli : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every table row, so no row sees the files
    // of another.
    void init();
    void commandsAnswerWithTheirStatus_data();
    void commandsAnswerWithTheirStatus();
    void importedLayoutExportsAndReadsBack();
    void exportSaysWhatItLeavesOut();
    void renderDrawsTheLevelAskedFor();
    void saveThatTheSystemStopsKeepsTheOldFile_data();
    void saveThatTheSystemStopsKeepsTheOldFile();
    void outputPastAFileSizeLimitIsReported();

private:
    // A status of -1 means that the program did not start, did not end in time or crashed; `err`
    // then holds QProcess's own message.
    struct Result
    {
        int status;
        QString out, err;
    };
    Result Run(const QStringList &arguments) const;
    QString Path(const QString &name) const { return FDir->filePath(name); }
    void Write(const QString &name, const QByteArray &bytes) const;
    void WriteKeys(const QString &name, std::initializer_list<std::pair<int, int>> places) const;

    // Replaced by init, which deletes the previous directory with all that is in it.
    std::unique_ptr<QTemporaryDir> FDir;
};

// The file is closed on return, so the bytes are on disk before a child process reads them. A
// failed check returns from this helper alone, though Qt Test still counts the test as failed.
void TestKlyCli::Write(const QString &name, const QByteArray &bytes) const
{
    QFile file(Path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Whole keys captioned a, b, ... at the given left and top.
void TestKlyCli::WriteKeys(const QString &name,
                           std::initializer_list<std::pair<int, int>> places) const
{
    // The size is left as the constructor sets it, 8x8 units or 32x32 px, and the rows of the
    // check command rely on that. The upper-case Shift caption is what makes the two levels look
    // different in renderDrawsTheLevelAskedFor.
    TKeyCollection keys;
    char letter = 'a';
    for (auto [left, top] : places) {
        auto *key = new TKey(ktNormal);
        key->SetLeft(left);
        key->SetTop(top);
        const QString text(QChar(letter++));
        key->SetKeyCaption(klNormal, text);
        key->SetKeyValue(klNormal, text);
        key->SetKeyCaption(klShift, text.toUpper());
        keys.AddKey(key);
    }
    keys.SaveToFile(Path(name));
}

void TestKlyCli::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    // With keys 8 wide, the second key touches the first at 8 and overlaps it at 4.
    WriteKeys("good.kly", {{0, 0}, {8, 0}});
    WriteKeys("overlap.kly", {{0, 0}, {4, 0}});
    WriteKeys("small.kly", {{0, 0}});
    Write("broken.kly", "{ \"format\": ");
    // Raw data in its loose form: no brackets around the rows and no quotes around the names. The
    // doubled backslash puts a JSON escape in the file, so the third legend has two lines.
    Write("raw.json", "{name:\"Demo\"},\n[\"Q\",\"W\",\"7\\nHome\"],\n[{w:2},\"Enter\"]\n");
    Write("rotated.json", "[[{r:15,rx:1},\"Q\",\"W\"]]");
    // A legendPlace of 12 is the first one past the range 0..11.
    Write("badplace.kly",
          "{\"format\": \"ovolan-keyboard-layout\", \"version\": 1, \"keys\": [{\"type\": "
          "0, \"left\": 0, \"top\": 0, \"width\": 8, \"height\": 8, \"shift\": "
          "{\"caption\": \"A\", \"legendPlace\": 12}}]}");
    Write("badraw.json", "[[\"a\",{w:11},\"b\"]]");
    // A NUL quoted in a message must not end it.
    Write("nulformat.kly", R"({"format": "png\u0000x", "version": 1, "keys": []})");
    Write("nulcaption.kly",
          R"({"format": "ovolan-keyboard-layout", "version": 1, "keys": [{"type": 0, "left": 0,)"
          R"( "top": 0, "width": 8, "height": 8, "normal": {"caption": "a\u0000b"}}]})");
    Write("nulraw.json", R"([["Shift\u0000x"]])");
}

// Runs kly to its end, for up to two minutes. The working directory is the temporary one, so file
// names without a path mean files in it, and the messages quote them in that short form.
TestKlyCli::Result TestKlyCli::Run(const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As from a root shell or a container, where no session gives a runtime directory.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(FDir->path());
    process.start(QStringLiteral(KLY_PROGRAM), arguments);
    // A crash also counts as finished, so the exit status is checked before the exit code is used.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QString(), process.errorString()};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

void TestKlyCli::commandsAnswerWithTheirStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");    // a part of standard output, or "" for none expected
    QTest::addColumn<QString>("err");    // a part of standard error
    QTest::addColumn<QString>("absent"); // a file the command must not leave behind

    // Arguments are split at spaces, so none can contain one; an empty string gives no arguments
    // at all, as the row "no command" needs.
    auto row = [](const char *name, const QString &arguments, int status, const QString &out,
                  const QString &err, const QString &absent = QString()) {
        QTest::newRow(name) << arguments.split(' ', Qt::SkipEmptyParts) << status << out << err
                            << absent;
    };
    row("general help", "--help", 0, "Usage: kly COMMAND [options] FILE", "");
    row("a command's help", "import --help", 0, "Usage: kly import [options] FILE.json -o OUT.kly",
        "");
    row("version", "--version", 0, "kly 1.", "");
    row("no command", "", 2, "", "kly: no command given; try 'kly --help'");
    row("unknown command", "frob good.kly", 2, "", "'frob' is not a command");
    row("unknown option", "check --bogus good.kly", 2, "", "Unknown option 'bogus'");
    row("no file", "check", 2, "", "no FILE given; try 'kly check --help'");
    row("two files", "check good.kly small.kly", 2, "", "one FILE only");

    row("clean layout", "check good.kly", 0, "good.kly: no problems in 2 keys", "");
    row("problems", "check overlap.kly", 1,
        "overlap.kly: key 1 'b' at left 4, top 0: overlaps key 0 'a' at left 0, top 0", "");
    // 32 px at 96 dpi are 8.5 mm, under the 9 mm asked for; at 72 dpi, in the next row, the same
    // 32 px are 11.3 mm and pass.
    row("a stricter target", "check --min-size 9 small.kly", 1,
        "small.kly: key 0 'a' at left 0, top 0: is 32x32 px, 8.5x8.5 mm at 96 dpi", "");
    row("a denser screen", "check --min-size 9 --dpi 72 small.kly", 0, "no problems", "");
    row("a target that is no number", "check --min-size big good.kly", 2, "",
        "--min-size must be a number from 0.1 to 100, not 'big'");
    // For check, status 1 means that problems were found, so a file it cannot read gives 2. For
    // render, import and export the same broken file gives 1, and 2 is left for a wrong command
    // line.
    row("a file that is no layout", "check broken.kly", 2, "", "kly: cannot read layout");
    row("a missing file", "check missing.kly", 2, "", "the file does not exist");

    row("render without output", "render good.kly", 2, "", "no output file given (-o OUT)");
    row("render at a level that is none", "render good.kly -o out.png --level caps", 2, "",
        "--level must be normal, shift or altgr, not 'caps'", "out.png");
    row("render in a theme that is none", "render good.kly -o out.png --theme pink", 2, "",
        "--theme must be palette, light, dark or highcontrast, not 'pink'", "out.png");
    row("render at a scale too large", "render good.kly -o out.png --scale 50", 2, "",
        "--scale must be a number from 0.1 to 10", "out.png");
    row("render a file that is no layout", "render broken.kly -o out.png", 1, "",
        "cannot read layout", "out.png");
    row("import bad raw data", "import badraw.json -o out.kly", 1, "",
        "cannot import 'badraw.json': row 1, key 2: 'w' is 11 key units", "out.kly");
    row("import a layout file", "import good.kly -o out.kly", 1, "",
        "not raw data: the file holds one object, not a list of rows (it is a layout file",
        "out.kly");
    row("import rotated keys with --no-rotation", "import --no-rotation rotated.json -o out.kly", 1,
        "", "row 1, key 1: the keys are rotated by 15 degrees (r)", "out.kly");
    row("a legend place out of range", "check badplace.kly", 2, "",
        "key 0: shift: legendPlace 12 is out of range 0..11");
    row("a NUL in a format name", "check nulformat.kly", 2, "",
        "its format is 'png\\u0000x', not 'ovolan-keyboard-layout'");
    // The caption is there but the value is missing, so this counts as a problem found, status 1,
    // and not as an unreadable file.
    row("a NUL in a caption", "check nulcaption.kly", 1,
        "key 0 'a\\u0000b' at left 0, top 0: is a Normal key with no value", "");
    row("a NUL in a legend", "import nulraw.json -o out.kly", 0, "1 keys written",
        "'Shift\\u0000x' is no character this keyboard types; it keeps the caption");
    row("export a file that is no layout", "export broken.kly --output out.json", 1, "",
        "cannot read layout", "out.json");
}

void TestKlyCli::commandsAnswerWithTheirStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, absent);
    const Result result = Run(arguments);
    QVERIFY2(result.status == status, qPrintable(result.err));
    QVERIFY2(result.out.contains(out), qPrintable(result.out));
    // contains("") is true for any text, so an empty column needs a comparison of its own to mean
    // that nothing was printed. The same holds for standard error below.
    if (out.isEmpty())
        QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(err), qPrintable(result.err));
    // Standard error is for what concerns the user's files, and nothing else.
    if (err.isEmpty())
        QCOMPARE(result.err, QString());
    if (!absent.isEmpty())
        QVERIFY(!QFile::exists(Path(absent)));
}

// The layout file keeps where each legend stood, so the raw data comes back as it went in.
void TestKlyCli::importedLayoutExportsAndReadsBack()
{
    Result result = Run({"import", "raw.json", "-o", "demo.kly"});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains("kly: warning: raw.json: the metadata of 'Demo' was not imported"),
             qPrintable(result.err));
    TKeyCollection keys;
    keys.LoadFromFile(Path("demo.kly"));
    QCOMPARE(keys.GetCount(), 4);
    // The raw data gives only the legend "W"; the import works out the Shift value from it.
    QCOMPARE(keys.GetItem(1)->GetKeyValue(klShift), QStringLiteral("W"));
    QCOMPARE(keys.GetItem(3)->KeyType, ktEnter);
    // "w":2 is two whole keys of 8 units each.
    QCOMPARE(keys.GetItem(3)->Width, 16);

    result = Run({"export", "demo.kly", "-o", "demo.json"});
    QCOMPARE(result.status, 0);
    QVERIFY2(!result.err.contains("warning"), qPrintable(result.err));
    QFile json(Path("demo.json"));
    QVERIFY(json.open(QIODevice::ReadOnly));
    // The export writes strict JSON, with outer brackets and quoted names, and the metadata row is
    // gone because the import did not keep it.
    QCOMPARE(json.readAll(),
             QByteArray("[\n[\"Q\",\"W\",\"7\\nHome\"],\n[{\"w\":2},\"Enter\"]\n]\n"));

    // --quiet drops the warning about the metadata, but the line with the number of keys still
    // goes to standard output.
    result = Run({"import", "--quiet", "raw.json", "-o", "quiet.kly"});
    QCOMPARE(result.status, 0);
    QVERIFY2(!result.err.contains("warning"), qPrintable(result.err));
    QVERIFY(result.out.contains("4 keys written to quiet.kly"));
}

// What raw data cannot hold is said per key on standard error; the export still succeeds.
void TestKlyCli::exportSaysWhatItLeavesOut()
{
    const QString phonePad = qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/phone-pad.kly";
    Result result = Run({"export", phonePad, "-o", "phone.json"});
    QCOMPARE(result.status, 0);
    // The message starts after the path, which depends on where the source tree lies.
    QVERIFY2(result.err.contains(": key 0: raw data holds legends only, so it leaves out the "
                                 "Shift value '1'"),
             qPrintable(result.err));
    QVERIFY(QFile::exists(Path("phone.json")));
    result = Run({"export", "--quiet", phonePad, "-o", "quiet.json"});
    QCOMPARE(result.status, 0);
    QVERIFY2(!result.err.contains("warning"), qPrintable(result.err));
}

void TestKlyCli::renderDrawsTheLevelAskedFor()
{
    QCOMPARE(Run({"render", "good.kly", "-o", "normal.png", "--scale", "2"}).status, 0);
    QCOMPARE(
        Run({"render", "good.kly", "-o", "shift.png", "--scale", "2", "--level", "shift"}).status,
        0);
    const QImage normal(Path("normal.png")), shift(Path("shift.png"));
    // The expected size comes from the widget itself, loaded with the same file in this process:
    // sizeHint times the scale of 2, and unscaled for the themes below.
    TOvolan reference;
    reference.GetKeys()->LoadFromFile(Path("good.kly"));
    QCOMPARE(normal.size(), reference.sizeHint() * 2);
    QCOMPARE(shift.size(), normal.size());
    QVERIFY(shift != normal);

    // Each theme draws its own picture of the same keys.
    QList<QImage> themes;
    for (const char *theme : {"palette", "light", "dark", "highcontrast"}) {
        const QString out = QStringLiteral("%1.png").arg(QLatin1String(theme));
        QCOMPARE(Run({"render", "good.kly", "-o", out, "--theme", theme}).status, 0);
        // Images of different pixel formats compare as unequal, so all are brought to one format;
        // a difference then comes from the pixels.
        themes << QImage(Path(out)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(themes.last().size(), reference.sizeHint());
        // Compares the newest picture with those before it, so that after four themes all six
        // pairs have been checked.
        for (qsizetype i = 0; i + 1 < themes.size(); ++i)
            QVERIFY2(themes.at(i) != themes.last(), theme);
    }
    // Index 3 is highcontrast, by the order of the list above; the pixel lies at the picture's
    // corner.
    QCOMPARE(QColor(themes.at(3).pixel(1, 1)), QColor(Qt::black));
}

void TestKlyCli::saveThatTheSystemStopsKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a file-size limit") << "ulimit"
                                       << "File too large";
    QTest::newRow("a full disk") << "tmpfs"
                                 << "No space left on device";
}

void TestKlyCli::saveThatTheSystemStopsKeepsTheOldFile()
{
    QFETCH(QString, stop);
    QFETCH(QString, reason);
    // 2,000 keys make a layout of about 100 kB, past both stops below; the old file is far smaller.
    const QByteArray row = "[" + QByteArray("\"Q\",").repeated(49) + "\"Q\"]";
    Write("big.json", QList<QByteArray>(40, row).join(",\n"));
    WriteKeys("old.kly", {{0, 0}});
    QFile oldFile(Path("old.kly"));
    QVERIFY(oldFile.open(QIODevice::ReadOnly));
    // Read before kly runs, as the bytes that must still be there after the failed save.
    const QByteArray old = oldFile.readAll();

    QProcess process;
    process.setWorkingDirectory(FDir->path());
    QString target;
    if (stop == "ulimit") {
        QVERIFY(QFile::copy(Path("old.kly"), Path("out.kly")));
        target = QStringLiteral("out.kly");
        // The limit is the child's alone, and the signal past it is left as the system sets it:
        // kly must fail cleanly with it as it is.
        process.setChildProcessModifier([] {
            // 16 kB, soft and hard limit alike. Qt runs this function in the child between fork
            // and exec, so the test's own process keeps its limits.
            rlimit limit{16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            // An ignored signal stays ignored across exec, so the default is set explicitly. By
            // default SIGXFSZ kills the process, and the check for NormalExit below would then
            // fail.
            std::signal(SIGXFSZ, SIG_DFL);
        });
        process.start(QStringLiteral(KLY_PROGRAM), {"import", "big.json", "-o", target});
    } else {
        // A 64 kB file system of its own, in a mount namespace; afterwards the script shows
        // what the file system holds.
        QVERIFY(QDir(FDir->path()).mkdir("small"));
        target = Path("small/out.kly");
        // sh -c passes the arguments after the script as $0 and $1, here the program and the
        // target. The status is saved at once because cat and ls would overwrite it, and 99 marks
        // a mount that failed. The file system is seen only inside the namespace, so its content
        // has to come back through standard output.
        const QString script = QStringLiteral("mount -t tmpfs -o size=64k tmpfs small || exit 99\n"
                                              "cp old.kly small/out.kly\n"
                                              "\"$0\" import big.json -o \"$1\"\n"
                                              "status=$?\n"
                                              "cat small/out.kly\n"
                                              "ls -A small\n"
                                              "exit $status\n");
        process.start(QStringLiteral("unshare"), {"--user", "--map-root-user", "--mount", "sh",
                                                  "-c", script, KLY_PROGRAM, target});
    }
    QVERIFY(process.waitForFinished(120000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    const QByteArray out = process.readAllStandardOutput();
    // Stands before the checks on kly's result: with exit status 99 or a message from unshare
    // itself, kly never ran, and the test is skipped instead of failed.
    if (stop == "tmpfs" && (process.error() == QProcess::FailedToStart ||
                            process.exitCode() == 99 || err.startsWith("unshare:")))
        QSKIP(qPrintable("this system lets no test mount a small file system: " + err));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(process.exitCode() == 1, qPrintable(err));
    // The target is quoted as it was given: a bare name under the limit, a full path on the small
    // file system.
    QVERIFY2(err.contains(QStringLiteral("kly: cannot save layout '%1': %2").arg(target, reason)),
             qPrintable(err));
    if (stop == "ulimit") {
        QFile kept(Path("out.kly"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), old);
        // The pattern with a star at both ends, together with Hidden, also finds a temporary file
        // left beside the target under a longer name.
        QCOMPARE(QDir(FDir->path()).entryList({"*out.kly*"}, QDir::Files | QDir::Hidden),
                 QStringList({"out.kly"}));
    } else {
        // Standard output holds cat's copy of the file and then the listing, so this checks at
        // once that the old bytes are intact and that no other file was left.
        QCOMPARE(out, old + "out.kly\n");
    }
}

void TestKlyCli::outputPastAFileSizeLimitIsReported()
{
    // 60 keys, each too small for a 50 mm target: a report of about 7 kB.
    TKeyCollection keys;
    for (int i = 0; i < 60; ++i) {
        auto *key = new TKey(ktNormal);
        // Ten keys to a row, 8 units apart, so they touch without overlapping: key 59 is at left
        // 72, top 40.
        key->SetLeft(8 * (i % 10));
        key->SetTop(8 * (i / 10));
        keys.AddKey(key);
    }
    keys.SaveToFile(Path("many.kly"));
    QProcess process;
    process.setWorkingDirectory(FDir->path());
    // The limit applies to regular files and not to pipes, so the report has to go to a file for
    // the write to fail.
    process.setStandardOutputFile(Path("report.txt"));
    // As in saveThatTheSystemStopsKeepsTheOldFile: the child's limit, the system's signal.
    process.setChildProcessModifier([] {
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    process.start(QStringLiteral(KLY_PROGRAM), {"check", "--min-size", "50", "many.kly"});
    QVERIFY(process.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The status still tells what the check found, although the report could not be written in
    // full.
    QVERIFY2(process.exitCode() == keProblems, qPrintable(err));
    // Compares all of standard error, so the failure must be reported once and not again for later
    // writes.
    QCOMPARE(err, QStringLiteral("kly: cannot write standard output: File too large\n"));
    // The part of the report that fits is kept, up to the last byte the limit of 4096 allows.
    QCOMPARE(QFileInfo(Path("report.txt")).size(), 4096);
}

// Supplies the application object that the TOvolan widget in renderDrawsTheLevelAskedFor needs.
OVOLAN_TEST_MAIN(TestKlyCli)
#include "tst_klycli.moc"
