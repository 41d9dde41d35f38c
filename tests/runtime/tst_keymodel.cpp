/*
 * Checks what keys, key collections, the keyboard's Keys property and the caption fonts promise to
 * the code that uses them. Tests that need a button put it on a local QWidget, bind it with
 * AssignControl and read the result back from the button; key units become pixels times four.
 * Collections own their keys, so several tests compare pointers to tell a copied key from a shared
 * one. Tests with a _data twin run once for each row. The last test leaves the model aside and
 * reads the program headers of the loaded library.
 */
#include "Forms.h"
#include "KeyModel.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QPointer>
#include <QTest>

#include <cstring>
#include <functional>

#include <memory>

#ifdef Q_OS_LINUX
#include <link.h>
#endif

// What the editors rely on from keys, key collections and key buttons.
class TestKeyModel : public QObject
{
    Q_OBJECT

private slots:
    void assignControlBindsBothWaysAndShowsTheKey();
    void positionSettersMoveTheButtonAtOnce();
    void updateControlReappliesCaptionFontAndSize();
    void sizesAreWrittenInRangeAndReadUnsigned_data();
    void sizesAreWrittenInRangeAndReadUnsigned();
    void deleteAndFreeKeyLeavesTheButtonAlive();
    void collectionOwnsAndOrdersItsKeys();
    void addingAKeyTheCollectionHoldsKeepsItOnce();
    void keysPropertyKeepsItsOwnCollection();
    void symbolCaptionsShowAsArrowsWithoutTheFace_data();
    void symbolCaptionsShowAsArrowsWithoutTheFace();
    void displayFontFollowsEachCallInAnyOrder();
    void copiesAndComparisonsSeeEveryField_data();
    void copiesAndComparisonsSeeEveryField();
    void alternatesAreKeptPerLevelUpToTheLimit();
    void libraryNeedsNoThreadLocalBlock();
};

// All values are set before the binding, so the button can have them only from AssignControl. The
// place 3, 5 and size 12, 8 times four give the rectangle 12, 20, 48, 32.
void TestKeyModel::assignControlBindsBothWaysAndShowsTheKey()
{
    // Declared before the key, so the key is destroyed while the button still exists; the surface
    // then deletes the button as its child.
    QWidget surface;
    TKey key(ktNormal);
    key.SetLeft(3);
    key.SetTop(5);
    key.SetWidth(12);
    key.SetHeight(8);
    key.SetKeyCaption(klNormal, "Q");
    key.SetKeyCaption(klShift, "q");
    // A negative height counts pixels, so -16 must arrive as pixelSize 16.
    key.Font.SetHeight(-16);
    auto *button = new TKeyControl(&surface);
    key.AssignControl(button);
    QCOMPARE(button->Key, &key);
    QCOMPARE(key.Control, button);
    QCOMPARE(button->GetBoundsRect(), QRect(12, 20, 48, 32));
    QCOMPARE(button->GetCaption(), QString("Q"));
    QCOMPARE(button->GetFont().pixelSize(), 16);
    key.SetKeyType(ktFunction);
    QCOMPARE(key.KeyType, ktFunction);
}

void TestKeyModel::positionSettersMoveTheButtonAtOnce()
{
    QWidget surface;
    TKey key;
    key.SetLeft(-7); // without a button a setter only stores
    QCOMPARE(key.Left, -7);
    auto *button = new TKeyControl(&surface);
    key.AssignControl(button);
    // The -7 stored before the binding arrives as -7 * 4 = -28. Top was not set and stays 0.
    QCOMPARE(button->GetBoundsRect().topLeft(), QPoint(-28, 0));
    // From here the key has a button, so the setter alone must move it, without a call to
    // UpdateControl.
    key.SetLeft(10);
    QCOMPARE(button->GetBoundsRect().topLeft(), QPoint(40, 0));
    key.SetTop(-2);
    QCOMPARE(button->GetBoundsRect().topLeft(), QPoint(40, -8));
}

void TestKeyModel::updateControlReappliesCaptionFontAndSize()
{
    QWidget surface;
    TKey key;
    auto *button = new TKeyControl(&surface);
    key.AssignControl(button);
    key.SetKeyCaption(klNormal, "Enter");
    key.Font.SetName("DejaVu Sans");
    key.Font.SetHeight(-20);
    key.Width = 20; // read directly by the editors; the button follows on UpdateControl
    // The caption was still empty when the button was bound, and SetKeyCaption changes only the
    // key. The button keeps the old text until UpdateControl.
    QCOMPARE(button->GetCaption(), QString());
    key.UpdateControl();
    QCOMPARE(button->GetCaption(), QString("Enter"));
    QCOMPARE(button->GetFont().family(), QString("DejaVu Sans"));
    QCOMPARE(button->GetFont().pixelSize(), 20);
    // The width of 20 was written straight to the field, so 20 * 4 = 80 can only come from
    // UpdateControl.
    QCOMPARE(button->GetWidth(), 80);
}

// The range 0 to 80 includes both ends, so 80 is the last accepted size and 81 the first refused
// one. A negative size must be refused, not wrapped into a large unsigned one.
void TestKeyModel::sizesAreWrittenInRangeAndReadUnsigned_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << 0 << true;
    QTest::newRow("half key") << 4 << true;
    QTest::newRow("ten keys") << 80 << true;
    QTest::newRow("past ten keys") << 81 << false;
    QTest::newRow("a byte's worth") << 255 << false;
    QTest::newRow("negative") << -4 << false;
}

void TestKeyModel::sizesAreWrittenInRangeAndReadUnsigned()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    TKey key;
    if (accepted) {
        key.SetWidth(size);
        key.SetHeight(size);
        // The cast gives QCOMPARE an int on both sides.
        QCOMPARE(int(key.Width), size);
        QCOMPARE(int(key.Height), size);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(ERangeError, key.SetWidth(size));
    QVERIFY_THROWS_EXCEPTION(ERangeError, key.SetHeight(size));
    // A refused size must leave the old one in place, here the 8 that a new key starts with.
    QCOMPARE(int(key.Width), 8);
    QCOMPARE(int(key.Height), 8);
}

void TestKeyModel::deleteAndFreeKeyLeavesTheButtonAlive()
{
    QWidget surface;
    TKeyCollection keys;
    auto *doomed = new TKey;
    auto *kept = new TKey;
    keys.AddKey(doomed);
    keys.AddKey(kept);
    // The QPointer turns null when the button is deleted, so it can tell a living button from a
    // freed one without touching freed memory.
    QPointer<TKeyControl> button = new TKeyControl(&surface);
    doomed->AssignControl(button);
    // Frees the key as well as removing it, so doomed must not be used after this call.
    keys.DeleteAndFreeKey(doomed);
    QVERIFY(button);
    QCOMPARE(button->Key, nullptr); // never left pointing at the freed key
    QCOMPARE(keys.GetCount(), 1);
    // The remaining key moves up from index 1 to index 0.
    QCOMPARE(keys.GetItem(0), kept);
    delete button; // freeing the button afterwards must not touch the key
    QVERIFY(!button);
}

void TestKeyModel::collectionOwnsAndOrdersItsKeys()
{
    TKeyCollection keys;
    for (int i = 0; i < 3; ++i) {
        auto *key = new TKey;
        // Left carries the insertion index, so reading it back shows whether the order was kept.
        key->SetLeft(i);
        keys.AddKey(key);
    }
    QCOMPARE(keys.GetItem(2)->Left, 2);
    // Three keys have the indexes 0 to 2; the first index past the end throws instead of giving a
    // null key.
    QVERIFY_THROWS_EXCEPTION(ERangeError, keys.GetItem(3));
    keys.DeleteAllKeys();
    QCOMPARE(keys.GetCount(), 0);
}

void TestKeyModel::addingAKeyTheCollectionHoldsKeepsItOnce()
{
    TKeyCollection keys;
    auto *added = new TKey;
    keys.AddKey(added);
    // The second call must change nothing. A key listed twice would be freed twice when the
    // collection goes.
    keys.AddKey(added);
    // Keys that came in a body, as a load or a copy brings them, are as much its own.
    TKeyCollection source;
    source.AddKey(new TKey(ktEnter));
    TKeyCollection copied;
    copied.Assign(source);
    // This key belongs to copied, not to source, so adding it to copied again must be recognised
    // as a repeat.
    TKey *copy = copied.GetItem(0);
    copied.AddKey(copy);
    QCOMPARE(keys.GetCount(), 1);
    QCOMPARE(copied.GetCount(), 1);

    // A key held elsewhere is not this collection's to free.
    keys.DeleteAndFreeKey(copy);
    // Reading the type through the owner shows that the key is still alive after the other
    // collection was asked to free it.
    QCOMPARE(copied.GetItem(0)->KeyType, ktEnter);
    QCOMPARE(keys.GetItem(0), added);
}

void TestKeyModel::keysPropertyKeepsItsOwnCollection()
{
    TOvolan keyboard;
    TKeyCollection *own = keyboard.GetKeys();
    // The keyboard brings its own collection from the start; a caller fills it and does not supply
    // one.
    QVERIFY(own);
    own->AddKey(new TKey(ktEnter));
    // Writing back the collection it holds, as the property editor does, keeps the keys.
    QVERIFY(keyboard.setProperty("Keys", QVariant::fromValue(own)));
    // Source and target were the same object here, so a setter that cleared its keys before
    // copying would have lost them. That setProperty returned true also shows that Keys is a
    // declared property, since it returns false for a dynamic one.
    QCOMPARE(keyboard.GetKeys(), own);
    QCOMPARE(own->GetCount(), 1);
    QCOMPARE(own->GetItem(0)->KeyType, ktEnter);
    QCOMPARE(keyboard.property("Keys").value<TKeyCollection *>(), own);

    // Another collection is copied, not adopted.
    TKeyCollection other;
    other.AddKey(new TKey(ktShift));
    other.AddKey(new TKey(ktEscape));
    keyboard.SetKeys(&other);
    QCOMPARE(keyboard.GetKeys(), own);
    QCOMPARE(own->GetCount(), 2);
    QCOMPARE(own->GetItem(1)->KeyType, ktEscape);
    // The keys must be different objects, because other frees its own at the end of this test,
    // before the keyboard is destroyed.
    QVERIFY(own->GetItem(1) != other.GetItem(1));
}

// The first seven rows turn a single symbol code into an arrow. The last three must return the
// caption unchanged: the face can draw it, the font is another one, or the caption has more than
// one character.
void TestKeyModel::symbolCaptionsShowAsArrowsWithoutTheFace_data()
{
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("faceDraws");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Enter") << "Wingdings"
                           << "\u00c3" << false << QString::fromUcs4(U"\U00002BB0");
    // This arrow lies beyond the 16-bit plane and takes two QChars, hence the UTF-32 literal.
    QTest::newRow("Left") << "Wingdings"
                          << "\u00df" << false << QString::fromUcs4(U"\U0001F868");
    QTest::newRow("Right") << "Wingdings"
                           << "\u00e0" << false << QString::fromUcs4(U"\U0001F86A");
    QTest::newRow("Up") << "Wingdings"
                        << "\u00e1" << false << QString::fromUcs4(U"\U0001F869");
    QTest::newRow("Down") << "Wingdings"
                          << "\u00e2" << false << QString::fromUcs4(U"\U0001F86B");
    QTest::newRow("Page Up") << "Wingdings"
                             << "\u00f1" << false << "\u21e7";
    QTest::newRow("Page Down") << "Wingdings"
                               << "\u00f2" << false << "\u21e9";
    QTest::newRow("the real face draws its own") << "Wingdings"
                                                 << "\u00df" << true << "\u00df";
    QTest::newRow("another font keeps the text") << "MS Sans Serif"
                                                 << "\u00df" << false << "\u00df";
    QTest::newRow("longer captions are text") << "Wingdings"
                                              << "ab" << false << "ab";
}

void TestKeyModel::symbolCaptionsShowAsArrowsWithoutTheFace()
{
    QFETCH(QString, fontName);
    QFETCH(QString, caption);
    QFETCH(bool, faceDraws);
    QFETCH(QString, shown);
    TFont font;
    font.SetName(fontName);
    // Whether the face draws is passed in as a value, so this check gives the same result whatever
    // fonts the machine has.
    QCOMPARE(SymbolArrowText(font, caption, faceDraws), shown);
    // On this machine the button shows either the face's own glyph or the arrow, never tofu.
    const QString display = DisplayCaption(font, caption);
    QVERIFY(display == caption || display == SymbolArrowText(font, caption, false));
    // The glyph check needs a font that can pass it: either the caption is shown as it is, or
    // DejaVu Sans is there to supply the arrow.
    if (fontName == "Wingdings" && caption.size() == 1 &&
        (display == caption || FontFaceInstalled("DejaVu Sans"))) {
        QFont shownIn = DisplayFont(font, caption);
        // Without this Qt could borrow the glyph from another font and hide that the chosen one
        // lacks it.
        shownIn.setStyleStrategy(QFont::NoFontMerging);
        // Takes the whole code point, because the first QChar of an arrow such as U+1F868 is only
        // half a surrogate pair.
        QVERIFY2(QFontMetrics(shownIn).inFontUcs4(display.toUcs4().first()),
                 qPrintable(shownIn.family()));
    }
}

void TestKeyModel::displayFontFollowsEachCallInAnyOrder()
{
    TFont plain;
    TFont bold;
    bold.SetStyle(fsBold);
    TFont red; // the colour is the caption's, not the font's
    red.SetColor(clRed);
    TFont symbol;
    symbol.SetName(SymbolFontName);
    const QString arrow = "\u00df";
    struct Call
    {
        // Refers to one of the fonts declared above, which must outlive the list.
        const TFont &font;
        QString caption;
        bool bold;
        QString family; // empty: the symbol face or its stand-ins
    };
    // Calls repeat with others in between, so a result left over from an earlier call shows up as
    // a wrong weight or family. A lone symbol is expected bold although its TFont is not, while
    // the same character in a plain font stays as it is.
    const QList<Call> calls = {
        {plain, "Q", false, "MS Sans Serif"},
        {bold, "Q", true, "MS Sans Serif"},
        {plain, "Q", false, "MS Sans Serif"},
        {red, "Q", false, "MS Sans Serif"},
        {symbol, "ab", false, "Wingdings"},
        {symbol, arrow, true, ""},
        {symbol, "ab", false, "Wingdings"},
        {plain, arrow, false, "MS Sans Serif"},
        {symbol, arrow, true, ""},
        {plain, "Q", false, "MS Sans Serif"},
    };
    // The font the loop compares with. isCopyOf is true only for QFonts that share their data, so
    // an equal font built anew would fail. Rows 1, 3, 4, 8 and 10 must share with it; the bold and
    // Wingdings rows must not.
    const QFont first = DisplayFont(plain, "Q");
    for (const Call &call : calls) {
        const QFont font = DisplayFont(call.font, call.caption);
        const QString which = call.font.GetName() + " " + call.caption;
        QVERIFY2(font.bold() == call.bold, qPrintable(which));
        QCOMPARE(font.pixelSize(), 11);
        if (call.family.isEmpty())
            QVERIFY2(font.families() == QStringList{"Wingdings"} ||
                         font.families() == (QStringList{"Symbola", "DejaVu Sans"}),
                     qPrintable(font.families().join(',')));
        else
            QCOMPARE(font.families(), QStringList{call.family});
        // Equal fonts are one font, whichever call came between.
        QCOMPARE(font.isCopyOf(first), !call.bold && call.family == "MS Sans Serif");
    }
}

// A field that a copy missed would be lost by undo and by the editor's copy of the keys.
void TestKeyModel::copiesAndComparisonsSeeEveryField_data()
{
    // Each row changes one field of a new key, so a failing row names the field that was missed. A
    // field added to TKey is covered only once it has a row here.
    QTest::addColumn<std::function<void(TKey &)>>("change");
    QTest::newRow("face colour") << std::function<void(TKey &)>([](TKey &k) { k.Color = clRed; });
    QTest::newRow("repeat") << std::function<void(TKey &)>([](TKey &k) { k.Repeat = krNoRepeat; });
    QTest::newRow("alternates at Shift") << std::function<void(TKey &)>(
        [](TKey &k) { k.SetAlternates(klShift, {QStringLiteral("\u00C9")}); });
    QTest::newRow("legend place") << std::function<void(TKey &)>(
        [](TKey &k) { k.LegendPlaces[klAltGr] = 3; });
}

void TestKeyModel::copiesAndComparisonsSeeEveryField()
{
    QFETCH(std::function<void(TKey &)>, change);
    TKey original, changed;
    change(changed);
    // This must hold first: if SameFields ignored the field, the checks after the copies would
    // pass without proving anything.
    QVERIFY(!original.SameFields(changed));
    TKey copy;
    copy.AssignFields(changed);
    QVERIFY(copy.SameFields(changed));
    // Copying the plain key over the changed one shows that AssignFields also resets a field to
    // its default.
    copy.AssignFields(original);
    QVERIFY(copy.SameFields(original));
}

void TestKeyModel::alternatesAreKeptPerLevelUpToTheLimit()
{
    TKey key;
    const QStringList accents{QStringLiteral("\u00E9"), QStringLiteral("\u00E8")};
    key.SetAlternates(klNormal, accents);
    QCOMPARE(key.GetAlternates(klNormal), accents);
    QVERIFY(key.GetAlternates(klAltGr).isEmpty());
    QStringList many;
    // The loop includes the limit itself and so makes MaxAlternates + 1 entries, one too many.
    // Dropping the last one later gives the longest list allowed.
    for (int i = 0; i <= MaxAlternates; ++i)
        many << QString::number(i);
    QVERIFY_THROWS_EXCEPTION(ERangeError, key.SetAlternates(klShift, many));
    // The refused list must not be stored in part either.
    QVERIFY(key.GetAlternates(klShift).isEmpty());
    many.removeLast();
    key.SetAlternates(klShift, many);
    QCOMPARE(key.GetAlternates(klShift).size(), MaxAlternates);
    // Emptied at every level, the key holds no lists again and equals a plain key.
    key.SetAlternates(klNormal, {});
    key.SetAlternates(klShift, {});
    QVERIFY(!key.HasAlternates());
    QVERIFY(key.SameFields(TKey()));
}

// The designer and the Designer plugin load this library by dlopen: a thread_local in it (ours or
// an inline one from a header) becomes a dynamic TLS block, whose bounds LeakSanitizer of GCC 12
// may misread, crashing the sanitizer build's programs at exit at some checkout paths only.
void TestKeyModel::libraryNeedsNoThreadLocalBlock()
{
#ifdef Q_OS_LINUX
    struct TFound
    {
        bool Loaded = false;
        ElfW(Xword) TlsBytes = 0;
    } found;
    // Calls the lambda for each loaded object until it returns nonzero. It must convert to a plain
    // function pointer and so cannot capture; the result travels through the data pointer.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            // The name is usually a full path, so it is searched for the file name. Returning 0
            // goes on to the next object.
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libOvolanRT6.so"))
                return 0;
            auto *f = static_cast<TFound *>(data);
            f->Loaded = true;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                    f->TlsBytes += info->dlpi_phdr[i].p_memsz;
            // Adds up the size in memory, which also counts zero-initialised variables that take
            // no room in the file. The nonzero return ends the search.
            return 1;
        },
        &found);
    // Without this check a program that does not load the library would pass with the initial 0
    // bytes.
    if (!found.Loaded)
        QSKIP("the key model is not loaded as a shared library here");
    QCOMPARE(found.TlsBytes, ElfW(Xword)(0));
#else
    QSKIP("reads the ELF program headers of loaded libraries");
#endif
}

OVOLAN_TEST_MAIN(TestKeyModel)
#include "tst_keymodel.moc"
