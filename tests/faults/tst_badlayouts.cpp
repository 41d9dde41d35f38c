#include "BadBytes.h"
#include "Forms.h"
#include "KeyCounter.h"
#include "KlyFormat.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QFileInfo>
#include <QTemporaryDir>

using namespace BadBytes;

// The example layout cut short at every byte and damaged in fixed, seeded ways: each either
// loads whole or is refused with an EFileError naming the file, and a refusal changes no key.
class TestBadLayouts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyLayoutPrefixLoadsOrIsRefused();
    void damagedLayoutsLoadOrAreRefused_data();
    void damagedLayoutsLoadOrAreRefused();
    void whatLoadsSavesAgain_data();
    void whatLoadsSavesAgain();
    void fuzzCounterCountsWhatTheReaderLoads_data();
    void fuzzCounterCountsWhatTheReaderLoads();

private:
    // Loads `path` into a collection that already holds keys; checks that a refusal names the
    // file and leaves those very keys, and that what loads saves and loads back the same.
    Outcome LoadLayout(const QString &path);
    Outcome Broken(const QString &problem)
    {
        FProblem = problem;
        return Outcome::Broken;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    QString FProblem;
};

namespace {

void Fill(TKeyCollection &keys)
{
    for (int i = 0; i < 3; ++i) {
        auto *key = new TKey(TKeyType(i * 5));
        key->SetLeft(i * 9);
        key->SetWidth(8 + i * 4);
        key->SetKeyCaption(klNormal, QStringLiteral("K%1").arg(i));
        keys.AddKey(key);
    }
}

} // namespace

void TestBadLayouts::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
}

Outcome TestBadLayouts::LoadLayout(const QString &path)
{
    TKeyCollection keys;
    Fill(keys);
    const QByteArray before = LayoutToBytes(keys);
    const TKey *first = keys.GetItem(0);
    try {
        keys.LoadFromFile(path);
    } catch (const EFileError &e) {
        const QString prefix = QStringLiteral("cannot read layout '%1': ").arg(path);
        if (!e.Message().startsWith(prefix) || e.Message().size() <= prefix.size())
            return Broken("unclear refusal: " + e.Message());
        if (LayoutToBytes(keys) != before || keys.GetItem(0) != first)
            return Broken("a refused layout changed the keys: " + e.Message());
        return Outcome::Refused;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Broken("the layout cannot be read again");
    const qsizetype given = KeysInLayout(file.readAll());
    if (keys.GetCount() != given)
        return Broken(QStringLiteral("the file gives %1 keys, but %2 were loaded")
                          .arg(given)
                          .arg(keys.GetCount()));
    // Whatever loads is kept whole: it saves and loads back to the same keys.
    const QString again = FDir->filePath("again.kly");
    keys.SaveToFile(again);
    TKeyCollection reloaded;
    reloaded.LoadFromFile(again);
    if (reloaded.GetCount() != keys.GetCount())
        return Broken("a loaded layout does not load back whole");
    for (int i = 0; i < keys.GetCount(); ++i)
        if (!reloaded.GetItem(i)->SameFields(*keys.GetItem(i)))
            return Broken(QStringLiteral("key %1 changed on its way through a file").arg(i));
    return Outcome::Loaded;
}

void TestBadLayouts::everyLayoutPrefixLoadsOrIsRefused()
{
    const QByteArray whole = Example("pc-keyboard.kly");
    const qsizetype complete = CompleteLength(whole);
    const QString path = FDir->filePath("prefix.kly");
    for (qsizetype size = whole.size(); size >= 0; --size) {
        const QByteArray prefix = whole.left(size);
        // Every prefix through the reader, and one in every 50 also through a file, where the
        // message gains the file's name and the loaded keys are checked whole.
        Outcome outcome;
        if (size % 50 == 0 || size >= complete - 1) {
            QVERIFY(Write(path, prefix));
            outcome = LoadLayout(path);
        } else {
            try {
                const qsizetype loaded = qsizetype(LayoutFromBytes(prefix).size());
                outcome = loaded == KeysInLayout(prefix) && loaded > 0
                              ? Outcome::Loaded
                              : Broken(QStringLiteral("%1 keys loaded from the first %2 bytes")
                                           .arg(loaded)
                                           .arg(size));
            } catch (const Exception &e) {
                outcome =
                    e.Message().isEmpty() ? Broken("a refusal without a reason") : Outcome::Refused;
            }
        }
        QVERIFY2(outcome != Outcome::Broken, qPrintable(FProblem));
        QVERIFY2((outcome == Outcome::Loaded) == (size >= complete),
                 qPrintable(QStringLiteral("the first %1 bytes %2")
                                .arg(size)
                                .arg(outcome == Outcome::Loaded ? "loaded" : "were refused")));
    }
}

void TestBadLayouts::damagedLayoutsLoadOrAreRefused_data()
{
    DamageTable();
}

void TestBadLayouts::damagedLayoutsLoadOrAreRefused()
{
    QFETCH(QString, kind);
    const QByteArray whole = Example("pc-keyboard.kly");
    const QString path = FDir->filePath("damaged.kly");
    int refused = 0;
    for (quint32 seed = 1; seed <= DamagesPerKind; ++seed) {
        QVERIFY(Write(path, Damage(whole, kind, seed)));
        const Outcome outcome = LoadLayout(path);
        QVERIFY2(outcome != Outcome::Broken,
                 qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(FProblem)));
        refused += outcome == Outcome::Refused;
    }
    // The damage reaches the reader: most damaged files are wrong somewhere it checks.
    QVERIFY2(refused > 0, "no damaged layout was refused: the damage did not take");
}

void TestBadLayouts::whatLoadsSavesAgain_data()
{
    QTest::addColumn<int>("past");
    QTest::newRow("saved, the most a layout file holds") << 0;
    QTest::newRow("saved, one byte past it") << 1;
}

void TestBadLayouts::whatLoadsSavesAgain()
{
    // One key whose caption is backspaces written \b, two bytes each, which save as \u0008, six:
    // a file of 22 MB that saves to the most a layout file holds, or just past it.
    QFETCH(int, past);
    TKeyCollection one;
    auto *key = new TKey;
    key->SetKeyCaption(klNormal, QStringLiteral("Q"));
    one.AddKey(key);
    QByteArray bytes = LayoutToBytes(one);
    const qint64 rest = bytes.size() - 1;
    const qint64 backspaces = (MaxLayoutFileSize - rest) / 6 + past;
    bytes.replace(bytes.indexOf("\"Q\"") + 1, 1, QByteArray("\\b").repeated(backspaces));
    const qint64 saved = rest + 6 * backspaces;
    QCOMPARE(saved > MaxLayoutFileSize, past > 0);
    const QString path = FDir->filePath("backspaces.kly");
    QVERIFY(Write(path, bytes));
    TKeyCollection keys;
    Fill(keys);
    const QByteArray before = LayoutToBytes(keys);
    try {
        keys.LoadFromFile(path);
        QVERIFY2(past == 0, "a layout that cannot be saved again was loaded");
    } catch (const EFileError &e) {
        QCOMPARE(e.Message(),
                 QStringLiteral("cannot read layout '%1': its keys would take %2 bytes saved, more "
                                "than the 67108864 a layout file holds, so they could not be "
                                "saved again")
                     .arg(path)
                     .arg(saved));
        QCOMPARE(LayoutToBytes(keys), before);
        return;
    }
    QCOMPARE(keys.GetItem(0)->GetKeyCaption(klNormal).size(), backspaces);
    keys.SaveToFile(FDir->filePath("again.kly"));
    QCOMPARE(QFileInfo(FDir->filePath("again.kly")).size(), saved);
}

void TestBadLayouts::fuzzCounterCountsWhatTheReaderLoads_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("as saved") << QByteArray();
    QTest::newRow("after a byte-order mark") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("after a byte-order mark and white space") << QByteArray("\xEF\xBB\xBF \n\t");
}

void TestBadLayouts::fuzzCounterCountsWhatTheReaderLoads()
{
    // The fuzz targets check each loaded layout against this count and abort where they differ.
    QFETCH(QByteArray, before);
    TKeyCollection keys;
    Fill(keys);
    const QByteArray bytes = before + LayoutToBytes(keys);
    QCOMPARE(qsizetype(LayoutFromBytes(bytes).size()), qsizetype(keys.GetCount()));
    QCOMPARE(TKeyCounter(bytes).Count(), keys.GetCount());
}

OVOLAN_TEST_MAIN(TestBadLayouts)
#include "tst_badlayouts.moc"
