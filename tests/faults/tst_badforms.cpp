/*
 * Feeds the form reader input that is cut short, damaged, too full or too large when saved, and
 * checks that it is either read whole or refused with a clear message. The prefix and damage tests
 * go through one shared check, which takes the reader as a function and compares its form with
 * what Qt's JSON parser counts in the same bytes; the reason for a failure is left in a member for
 * the test to print. The other tests work at the limits for components and for file size, the
 * former through the main window and the clipboard.
 */
#include "BadBytes.h"
#include "DesignSurface.h"
#include "FormFile.h"
#include "Forms.h"
#include "KeyModel.h"
#include "MainWindow.h"
#include "ModalHelper.h"
#include "PackageManager.h"
#include "SysUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

using namespace BadBytes;

// The example form cut short at every byte and damaged in fixed, seeded ways, with the
// design-time package loaded: each either reads, and then writes and reads back the same, or is
// refused with an EFileError naming the file, leaving no half-built form behind.
class TestBadForms : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void everyFormPrefixReadsOrIsRefused();
    void damagedFormsReadOrAreRefused_data();
    void damagedFormsReadOrAreRefused();
    void formsAndPastesStopAtTheMostComponents_data();
    void formsAndPastesStopAtTheMostComponents();
    void whatOpensSavesAgain_data();
    void whatOpensSavesAgain();

private:
    // Reads `path` as a form; checks that a refusal names the file and leaves no window behind.
    Outcome ReadForm(const QString &path, QByteArray *written = nullptr);
    // The same on bytes as if read from `path`: the reader names the file itself.
    Outcome ReadFormBytes(const QByteArray &bytes, const QString &path, QByteArray *written);
    Outcome CheckForm(const std::function<std::unique_ptr<DesignSurface>()> &read,
                      const QByteArray &bytes, const QString &path, QByteArray *written);
    // Stores the reason and returns the outcome, so a check can give up in one statement. A later
    // success does not clear FProblem, so it means something only right after a Broken outcome.
    Outcome Broken(const QString &problem)
    {
        FProblem = problem;
        return Outcome::Broken;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    // A member and not a local of initTestCase, so that the package manager lives through all the
    // tests.
    PackageManager FPackages;
    QString FProblem;
};

void TestBadForms::initTestCase()
{
    // Runs once, before the first test. If the package is not found, QTest runs none of the tests.
    FPackages.LoadPackages({DefaultPackageDirectory()}, {});
    QVERIFY2(FPackages.Find(QStringLiteral("OvolanDN6")),
             qPrintable(FPackages.Errors().join('\n')));
}

void TestBadForms::init()
{
    // Runs before each test function and each data row. Assigning the new directory deletes the
    // previous one with its files, so no row can read what another left.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

Outcome TestBadForms::ReadForm(const QString &path, QByteArray *written)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Broken("the form cannot be read again");
    // The bytes are read here separately, to be counted apart from the reader. The function itself
    // is called only inside CheckForm, where its exceptions are caught.
    return CheckForm([&] { return ReadFormFile(path); }, file.readAll(), path, written);
}

Outcome TestBadForms::ReadFormBytes(const QByteArray &bytes, const QString &path,
                                    QByteArray *written)
{
    return CheckForm([&] { return FormFromJson(bytes, path); }, bytes, path, written);
}

// `written` may be null and is filled only when the outcome is Loaded. Only EFileError counts as a
// refusal; any other exception leaves this method uncaught.
Outcome TestBadForms::CheckForm(const std::function<std::unique_ptr<DesignSurface>()> &read,
                                const QByteArray &bytes, const QString &path, QByteArray *written)
{
    // Taken before reading starts. By the time the handler compares it, the stack has been
    // unwound, so a higher number means that a window was created and never deleted.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    try {
        const std::unique_ptr<DesignSurface> form = read();
        // The map is keyed by name, so a name given twice counts once. A reader that accepted both
        // components would have one more than the map and come out as Broken.
        const QMap<QString, qsizetype> given = KeysInForm(bytes);
        if (form->Components().size() != given.size())
            return Broken(QStringLiteral("the file gives %1 components, but %2 were read")
                              .arg(given.size())
                              .arg(form->Components().size()));
        for (const QWidget *component : form->Components()) {
            // Asked for by name, so the component's class need not be known. A component without
            // such a property gives a null pointer and counts as having no keys.
            const auto *keys = component->property("Keys").value<TKeyCollection *>();
            const qsizetype loaded = keys ? keys->GetCount() : 0;
            // A name that the file does not contain gives -1, which no count can equal, so a
            // component read under a wrong name is caught too.
            if (loaded != given.value(component->objectName(), -1))
                return Broken(QStringLiteral("%1: the file gives %2 keys, but %3 were read")
                                  .arg(component->objectName())
                                  .arg(given.value(component->objectName(), -1))
                                  .arg(loaded));
        }
        if (written)
            *written = FormToJson(*form);
        return Outcome::Loaded;
    } catch (const EFileError &e) {
        const QString prefix = QStringLiteral("cannot read form '%1': ").arg(path);
        // Some text has to follow the prefix: a message that names the file but gives no reason is
        // also unclear.
        if (!e.Message().startsWith(prefix) || e.Message().size() <= prefix.size())
            return Broken("unclear refusal: " + e.Message());
        if (QApplication::topLevelWidgets().size() != windows)
            return Broken("a refused form left a window behind: " + e.Message());
        return Outcome::Refused;
    }
}

void TestBadForms::everyFormPrefixReadsOrIsRefused()
{
    const QByteArray whole = Example("keyboard.json");
    const qsizetype complete = CompleteLength(whole);
    const QString path = FDir->filePath("prefix.json");
    // The whole form goes through a real file once and yields `full`, the text that each complete
    // prefix must reproduce. The prefixes themselves are read from memory.
    QVERIFY(Write(path, whole));
    QByteArray full;
    QCOMPARE(ReadForm(path, &full), Outcome::Loaded);
    // Runs down to the empty input. If the file had 1000 bytes, the last of them a newline after
    // the closing brace, `complete` would be 999: the first 999 bytes must load, and 998 down to 0
    // must be refused.
    for (qsizetype size = whole.size() - 1; size >= 0; --size) {
        QByteArray written;
        const Outcome outcome = ReadFormBytes(whole.left(size), path, &written);
        QVERIFY2(outcome != Outcome::Broken, qPrintable(FProblem));
        QVERIFY2((outcome == Outcome::Loaded) == (size >= complete),
                 qPrintable(QStringLiteral("the first %1 bytes %2")
                                .arg(size)
                                .arg(outcome == Outcome::Loaded ? "were read" : "were refused")));
        if (outcome == Outcome::Loaded)
            QCOMPARE(written, full);
    }
}

void TestBadForms::damagedFormsReadOrAreRefused_data()
{
    DamageTable();
}

void TestBadForms::damagedFormsReadOrAreRefused()
{
    QFETCH(QString, kind);
    const QByteArray whole = Example("keyboard.json");
    const QString path = FDir->filePath("damaged.json");
    const QString again = FDir->filePath("again.json");
    int refused = 0;
    // The seeds are fixed, so the kind and the seed in a failure message are enough to produce the
    // same damaged bytes again.
    for (quint32 seed = 1; seed <= DamagesPerKind; ++seed) {
        QVERIFY(Write(path, Damage(whole, kind, seed)));
        QByteArray written;
        const Outcome outcome = ReadForm(path, &written);
        QVERIFY2(outcome != Outcome::Broken,
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(FProblem)));
        if (outcome == Outcome::Refused) {
            ++refused;
            continue;
        }
        // A damaged form that reads is a form like any other: written and read back unchanged.
        QVERIFY(Write(again, written));
        QByteArray rewritten;
        // A refusal is no longer acceptable here, since these bytes came from the program's own
        // writer.
        QCOMPARE(ReadForm(again, &rewritten), Outcome::Loaded);
        QCOMPARE(rewritten, written);
    }
    // Guards the test itself: if the damage were never applied or always harmless, the loop would
    // pass without meeting a single refusal.
    QVERIFY2(refused > 0, "no damaged form was refused: the damage did not take");
}

// A form file of `count` keyboards without keys, in a column of rows 8 pixels apart, named
// `prefix`1, `prefix`2, ...
static QByteArray FormOf(int count, const QString &prefix = QStringLiteral("Ovolan"))
{
    QJsonArray components;
    // A hundred to a row: number 99 lies at left 792, top 0, and number 100 starts the next row at
    // left 0, top 8. At 8 by 8 pixels they touch without overlapping and just fill the form's
    // width of 800.
    for (int i = 0; i < count; ++i)
        components.append(QJsonObject{{"class", "TOvolan"},
                                      {"name", prefix + QString::number(i + 1)},
                                      {"left", i % 100 * 8},
                                      {"top", i / 100 * 8},
                                      {"width", 8},
                                      {"height", 8},
                                      {"properties", QJsonObject{{"Keys", QJsonArray()}}}});
    return QJsonDocument(
               QJsonObject{
                   {"format", "ovolan-form"},
                   {"version", 1},
                   {"form", QJsonObject{{"name", "Form1"}, {"width", 800}, {"height", 800}}},
                   {"components", components}})
        .toJson(QJsonDocument::Compact);
}

void TestBadForms::formsAndPastesStopAtTheMostComponents_data()
{
    QTest::addColumn<int>("onForm");
    QTest::addColumn<int>("pasted");
    // Empty when all must succeed. With nothing pasted the text is about opening the file;
    // otherwise it is about the paste, and the form itself has to open.
    QTest::addColumn<QString>("refusal");
    const int most = MaxFormComponents;
    QTest::newRow("a form of the most") << most << 0 << "";
    QTest::newRow("a form of one more")
        << most + 1 << 0
        << QStringLiteral("it holds %1 components; a form holds at most %2")
               .arg(most + 1)
               .arg(most);
    QTest::newRow("a paste up to the most") << most - 3 << 3 << "";
    QTest::newRow("a paste of one more")
        << most - 3 << 4
        << QStringLiteral("Cannot paste 4 components onto a form of %1: a form holds at most %2 "
                          "components.")
               .arg(most - 3)
               .arg(most);
}

void TestBadForms::formsAndPastesStopAtTheMostComponents()
{
    QFETCH(int, onForm);
    QFETCH(int, pasted);
    QFETCH(QString, refusal);
    const QString path = FDir->filePath("many.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(FormOf(onForm));
    file.close();
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // An empty last message later stands for a paste that succeeded, so messages from before must
    // be gone.
    Application()->ClearExceptionMessages();
    const bool opened = window.OpenFile(path);
    // False only for the form of one more, where nothing is pasted and a refusal is expected.
    QCOMPARE(opened, pasted > 0 || refusal.isEmpty());
    if (!opened) {
        QCOMPARE(Application()->GetLastExceptionMessage(),
                 QStringLiteral("cannot read form '%1': %2").arg(path, refusal));
        QCOMPARE(window.Form()->Components().size(), 0);
        return;
    }
    DesignSurface *form = window.Form();
    QCOMPARE(form->Components().size(), onForm);
    if (pasted > 0) {
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *data = new QMimeData;
        data->setText(QString::fromUtf8(FormOf(pasted, QStringLiteral("Pasted"))));
        QApplication::clipboard()->setMimeData(data);
        form->setFocus();
        QTest::keyClick(form, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Application()->GetLastExceptionMessage(), refusal);
        QCOMPARE(form->Components().size(), refusal.isEmpty() ? onForm + pasted : onForm);
        // The whole paste is a single undo step however many components it brings, and a refused
        // one leaves no step behind.
        QCOMPARE(form->UndoStack()->count(), refusal.isEmpty() ? 1 : 0);
    }
    // Every component painted, far from the depth where Qt's painting of siblings gives out.
    const QImage painted = form->grab().toImage();
    QCOMPARE(painted.size(), form->size());
    form->SetModified(false);
}

void TestBadForms::whatOpensSavesAgain_data()
{
    // Counts the backspaces beyond those that fit. Each takes six bytes when saved, so 1 goes over
    // the limit by one to six bytes.
    QTest::addColumn<int>("past");
    QTest::newRow("saved, the most a form file holds") << 0;
    QTest::newRow("saved, one byte past it") << 1;
}

void TestBadForms::whatOpensSavesAgain()
{
    // A keyboard of one key whose caption is backspaces written \b, two bytes each, which save
    // as \u0008, six: a form file that saves to the most a form file holds, or just past it.
    QFETCH(int, past);
    const std::unique_ptr<DesignSurface> model = FormFromJson(FormOf(1), QStringLiteral("x"));
    auto *keys = model->Components().constFirst()->property("Keys").value<TKeyCollection *>();
    QVERIFY(keys);
    auto *key = new TKey;
    key->SetKeyCaption(klNormal, QStringLiteral("Q"));
    keys->AddKey(key);
    QByteArray bytes = FormToJson(*model);
    // The letter is a placeholder to be replaced below, so it has to occur exactly once in the
    // text.
    QCOMPARE(bytes.count("\"Q\""), 1);
    const qint64 rest = bytes.size() - 1;
    // The division rounds down. With the limit of 67108864 and a rest of 402 bytes, 11184743
    // backspaces fit and save to 67108860 bytes; one more makes 67108866, which is too many.
    const qint64 backspaces = (MaxFormFileSize - rest) / 6 + past;
    // The + 1 steps over the opening quote. At two bytes for each backspace the file stays near a
    // third of the limit, so its size on disk gives no reason to refuse it, only its size when
    // saved.
    bytes.replace(bytes.indexOf("\"Q\"") + 1, 1, QByteArray("\\b").repeated(backspaces));
    const qint64 saved = rest + 6 * backspaces;
    QCOMPARE(saved > MaxFormFileSize, past > 0);
    const QString path = FDir->filePath("backspaces.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    std::unique_ptr<DesignSurface> form;
    try {
        form = ReadFormFile(path);
        QVERIFY2(past == 0, "a form that cannot be saved again was opened");
    } catch (const EFileError &e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("cannot read form '%1': it would take %2 bytes saved, more than "
                                "the 67108864 a form file holds, so it could not be saved again")
                     .arg(path)
                     .arg(saved));
        return;
    }
    // Reached only when the form fits. The written size must equal the computed one exactly, which
    // also confirms the six bytes for each backspace.
    WriteFormFile(FDir->filePath("again.json"), *form);
    QCOMPARE(QFileInfo(FDir->filePath("again.json")).size(), saved);
}

OVOLAN_TEST_MAIN(TestBadForms)
#include "tst_badforms.moc"
