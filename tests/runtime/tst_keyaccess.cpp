#include "BundledLayouts.h"
#include "KeyNames.h"
#include "KeyText.h"

#include <QTest>

Q_DECLARE_METATYPE(TKeyType)

// What assistive tools hear of keys.
class TestKeyAccess : public QObject
{
    Q_OBJECT

private slots:
    void spokenNameRule_data();
    void spokenNameRule();
    void spokenNameFollowsTheLevel();
    void everyBundledKeyHasAWordForAName();
};

namespace {

// The characters a name must never hold: the symbol face's codes and the arrows they stand for.
bool HoldsSymbolCode(const QString &name, const TKey &key)
{
    const bool symbolFace =
        key.Font.GetName().compare(QLatin1String(SymbolFontName), Qt::CaseInsensitive) == 0;
    for (const TSymbolKey &symbol : SymbolKeys) {
        if (symbolFace && name.contains(QChar(symbol.Code)))
            return true;
        if (name.contains(QString::fromUcs4(&symbol.Arrow, 1)))
            return true;
    }
    return false;
}

} // namespace

void TestKeyAccess::spokenNameRule_data()
{
    QTest::addColumn<TKeyType>("type");
    QTest::addColumn<QString>("font");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");

    const QString sans = QStringLiteral("MS Sans Serif");
    const QString symbols = QString::fromLatin1(SymbolFontName);
    QTest::newRow("a letter") << ktNormal << sans << "a"
                              << "a"
                              << "a";
    QTest::newRow("a sign") << ktNormal << sans << "&"
                            << "&"
                            << "&";
    QTest::newRow("a word, padded") << ktNormal << sans << " Tab "
                                    << "\t"
                                    << "Tab";
    QTest::newRow("an arrow a normal key types") << ktNormal << sans << "←"
                                                 << "←"
                                                 << "←";
    QTest::newRow("space bar") << ktNormal << sans << ""
                               << " "
                               << "Space";
    QTest::newRow("blank caption, tab value") << ktNormal << sans << "  "
                                              << "\t"
                                              << "Tab";
    QTest::newRow("control character caption") << ktNormal << sans << "\x01"
                                               << "x"
                                               << "x";
    QTest::newRow("a picture of the symbol face") << ktNormal << symbols << "J"
                                                  << "j"
                                                  << "j";
    QTest::newRow("nothing at all") << ktNormal << sans << ""
                                    << ""
                                    << "Blank key";
    QTest::newRow("Enter in the symbol face") << ktEnter << symbols << "\u00C3"
                                              << ""
                                              << "Enter";
    QTest::newRow("Enter as its arrow") << ktEnter << sans << "\u2BB0"
                                        << ""
                                        << "Enter";
    QTest::newRow("Enter with a word") << ktEnter << sans << "Return"
                                       << ""
                                       << "Return";
    QTest::newRow("Page Up") << ktPageUp << symbols << "\u00F1"
                             << ""
                             << "Page Up";
    QTest::newRow("Page Down") << ktPageDown << symbols << "\u00F2"
                               << ""
                               << "Page Down";
    QTest::newRow("left") << ktLeft << symbols << "\u00DF"
                          << ""
                          << "Left arrow";
    QTest::newRow("right") << ktRight << symbols << "\u00E0"
                           << ""
                           << "Right arrow";
    QTest::newRow("up") << ktUp << symbols << "\u00E1"
                        << ""
                        << "Up arrow";
    QTest::newRow("down") << ktDown << symbols << "\u00E2"
                          << ""
                          << "Down arrow";
    QTest::newRow("left, stand-in arrow") << ktLeft << sans << "\U0001F868"
                                          << ""
                                          << "Left arrow";
    QTest::newRow("Backspace as an arrow") << ktBackspace << sans << "←"
                                           << ""
                                           << "Backspace";
    QTest::newRow("Backspace, no caption") << ktBackspace << sans << ""
                                           << ""
                                           << "Backspace";
    QTest::newRow("Tab, no caption") << ktTabulator << sans << ""
                                     << ""
                                     << "Tab";
    QTest::newRow("Shift as an arrow") << ktShift << sans << "⇧"
                                       << ""
                                       << "Shift";
    QTest::newRow("Shift with letters") << ktShift << sans << "ABC"
                                        << ""
                                        << "ABC";
    QTest::newRow("Caps Lock") << ktCapsLock << sans << ""
                               << ""
                               << "Caps Lock";
    QTest::newRow("Alt Gr") << ktAltGr << sans << ""
                            << ""
                            << "Alt Gr";
    QTest::newRow("Escape, abbreviated") << ktEscape << sans << "Esc"
                                         << ""
                                         << "Esc";
    QTest::newRow("Insert") << ktInsert << sans << ""
                            << ""
                            << "Insert";
    QTest::newRow("Delete") << ktDelete << sans << ""
                            << ""
                            << "Delete";
    QTest::newRow("Home") << ktHome << sans << ""
                          << ""
                          << "Home";
    QTest::newRow("End") << ktEnd << sans << ""
                         << ""
                         << "End";
    QTest::newRow("F5 by its caption") << ktFunction << sans << "F5"
                                       << ""
                                       << "F5";
    QTest::newRow("F5 by its value") << ktFunction << sans << ""
                                     << "f5"
                                     << "F5";
    QTest::newRow("function key of no number") << ktFunction << sans << ""
                                               << ""
                                               << "Function key";
}

void TestKeyAccess::spokenNameRule()
{
    QFETCH(TKeyType, type);
    QFETCH(QString, font);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, name);
    TKey key(type);
    key.Font.SetName(font);
    key.SetKeyCaption(klNormal, caption);
    key.SetKeyValue(klNormal, value);
    QCOMPARE(SpokenKeyName(key), name);
    QCOMPARE(SpokenKeyName(key, caption, value), name);
}

void TestKeyAccess::spokenNameFollowsTheLevel()
{
    TKey key(ktNormal);
    key.SetKeyCaption(klNormal, "1");
    key.SetKeyValue(klNormal, "1");
    key.SetKeyCaption(klShift, "!");
    key.SetKeyValue(klShift, "!");
    key.SetKeyValue(klAltGr, " ");
    QCOMPARE(SpokenKeyName(key, klNormal), QString("1"));
    QCOMPARE(SpokenKeyName(key, klShift), QString("!"));
    // A level with no caption of its own shows the Normal one.
    QCOMPARE(SpokenKeyName(key, klAltGr), QString("1"));
    key.SetKeyCaption(klNormal, "");
    QCOMPARE(SpokenKeyName(key, klAltGr), QString("Space"));
}

void TestKeyAccess::everyBundledKeyHasAWordForAName()
{
    const std::vector<TBundledLayout> layouts = BundledLayouts();
    QVERIFY2(!layouts.empty(), "OVOLAN_SOURCE_DIR must name the source tree (ctest sets it)");
    QStringList names;
    for (const TBundledLayout &layout : layouts)
        names << layout.Name;
    // Layout files, our designer's forms and Qt Designer's all come in.
    for (const char *kind : {"pc-keyboard.kly", "keyboard.json Ovolan1", "consumer/TypingForm.ui"})
        QVERIFY2(names.contains(QLatin1String(kind)), qPrintable(names.join(", ")));
    int symbolKeys = 0;
    for (const TBundledLayout &layout : layouts) {
        for (int i = 0; i < layout.Keys->GetCount(); ++i) {
            const TKey &key = *layout.Keys->GetItem(i);
            for (const TKeyLevel level : {klNormal, klShift, klAltGr}) {
                const QString name = SpokenKeyName(key, level);
                const QString where = QStringLiteral("%1 key %2 level %3 (%4): '%5'")
                                          .arg(layout.Name)
                                          .arg(i)
                                          .arg(int(level))
                                          .arg(toString(key), name);
                QVERIFY2(!name.trimmed().isEmpty(), qPrintable(where));
                QVERIFY2(!HoldsSymbolCode(name, key), qPrintable(where));
                if (SymbolKeyOfType(key.KeyType)) {
                    ++symbolKeys;
                    // A word: letters and spaces only.
                    for (const QChar c : name)
                        QVERIFY2(c.isLetter() || c == QLatin1Char(' '), qPrintable(where));
                }
            }
        }
    }
    QVERIFY(symbolKeys > 0);
}

QTEST_MAIN(TestKeyAccess)
#include "tst_keyaccess.moc"
