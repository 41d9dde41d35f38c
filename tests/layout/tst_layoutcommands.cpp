/*
 * Runs the layout window's toolbar and pop-up commands by mouse and keyboard and checks what they
 * do to the keys, the buttons and the drawn picture. A typical case fills a key collection, keeps
 * a reference made with Assign, opens the window over the keys, queues the answers for the
 * dialogs, clicks, and compares the keys with the reference and the buttons with the keys. The
 * click returns only when the dialogs it opened are closed, so answers are queued before it and
 * results can be read right after it. Errors raised by a command are read back from
 * Application()'s list of exception messages, which cleanup empties along with any answers left in
 * the queue.
 */
#include "LayoutTestKit.h"
#include "ModalHelper.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The toolbar and pop-up commands, chosen with the mouse and answered as a person answers them.
class TestLayoutCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each test function, and around each row of a
    // data-driven one, so no row sees the log, answers or messages of the row before.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there.
    void shift_data();
    void shift();
    void shiftStopsAtTheLastPlace_data();
    void shiftStopsAtTheLastPlace();
    void newKeyPilesUpInTheCorner();
    void deleteKeyRemovesTheKeyUnderTheMenu_data();
    void deleteKeyRemovesTheKeyUnderTheMenu();
    void clearAll_data();
    void clearAll();
    void setKeyFont_data();
    void setKeyFont();
    void saveThenLoadGivesBackEveryField();
    void loadCancelledKeepsKeysAndButtons();
    void loadShowsKeysAsAFreshWindowDoes_data();
    void loadShowsKeysAsAFreshWindowDoes();
    void failedLoadKeepsKeysAndShowsThem_data();
    void failedLoadKeepsKeysAndShowsThem();
    void failedSaveChangesNothing();

private:
    // Lives from init to cleanup, so each run starts with an empty list of shown forms.
    std::unique_ptr<ModalLog> FLog;
};

namespace {

using Places = QList<QPoint>;

// Three keys unlike each other in every field a layout file holds.
void AddVariedKeys(TKeyCollection &keys)
{
    TKey *a = AddKey(keys, {0, 0, 8, 8, "A"});
    // Captions and values are set per shift level, with a letter outside ASCII on AltGr so that a
    // loss of encoding in the file would show.
    a->SetKeyCaption(klShift, "a");
    a->SetKeyCaption(klAltGr, QString::fromUtf8("\xc3\xa6"));
    a->SetKeyValue(klNormal, "A");
    a->SetKeyValue(klShift, "a");
    a->SetKeyValue(klAltGr, QString::fromUtf8("\xc3\xa6"));

    // A negative Left and a width other than the default: at four pixels a unit its button starts
    // at -12 and is 80 pixels wide.
    TKey *shift = AddKey(keys, {-3, 12, 20, 8, "Shift"});
    shift->SetKeyType(ktShift);
    shift->Font.SetName("DejaVu Sans Mono");
    shift->Font.SetHeight(-14);
    shift->Font.SetStyle(fsBold | fsItalic);
    shift->Font.SetColor(clRed);

    // The one key in a symbol face. It must stay third, as setKeyFont fetches it with GetItem(2),
    // and the load tests count on three keys in all.
    TKey *left = AddKey(keys, {40, 200, 8, 12, QString(QChar(0xDF))});
    left->SetKeyType(ktLeft);
    left->Font.SetName("Wingdings");
    left->Font.SetCharset(SYMBOL_CHARSET);
    for (int i = 0; i < keys.GetCount(); ++i)
        keys.GetItem(i)->UpdateControl();
}

// Keeps the first `count` keys.
void KeepFirst(TKeyCollection &keys, int count)
{
    // Keys go from the end, so the indexes of those kept do not change. Keeping one of three
    // deletes index 2, then index 1; a count at or above the present one deletes nothing.
    while (keys.GetCount() > count)
        keys.DeleteAndFreeKey(keys.GetItem(keys.GetCount() - 1));
}

// A key typed where the window's focus is.
void Press(TLayoutForm &form, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget *focus = QApplication::focusWidget();
    // With no focus, or with the focus in another window, the key goes to the form itself.
    QTest::keyClick(focus && form.isAncestorOf(focus) ? focus : &form, key, modifiers);
}

// What the layout window shows of `keys` when opened on them, the pointer resting where it is.
QImage FreshPicture(const TKeyCollection &keys)
{
    // The window is opened on a collection of its own, leaving the caller's keys unbound to it.
    // The collection is declared before the form, so the form is destroyed first, while its keys
    // still exist.
    TKeyCollection copy;
    copy.Assign(keys);
    // Active, like the window whose picture is compared with this one, because a focused window
    // can be drawn differently.
    auto form = OpenActive(copy);
    return form->LayoutPanel->grab().toImage();
}

Places PlacesOf(const TKeyCollection &keys)
{
    Places places;
    for (int i = 0; i < keys.GetCount(); ++i)
        places << QPoint(keys.GetItem(i)->Left, keys.GetItem(i)->Top);
    return places;
}

QStringList CaptionsOf(const TKeyCollection &keys)
{
    QStringList captions;
    for (int i = 0; i < keys.GetCount(); ++i)
        captions << keys.GetItem(i)->GetKeyCaption(klNormal);
    return captions;
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened reads as empty, so a comparison with known contents fails in
    // either case.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    // A short write counts as a failure too. The file is closed on return, so the bytes are there
    // for the command that reads them next.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

void TestLayoutCommands::init()
{
    FLog = std::make_unique<ModalLog>();
}

void TestLayoutCommands::cleanup()
{
    FLog.reset();
    // Answers left over from a failed test must not answer the next test's windows.
    const bool answered = AllModalsAnswered();
    // The state of the queue was read first because clearing it would hide an answer left unused.
    // The check comes last, since a failing QVERIFY2 returns at once and would skip the clearing.
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    QVERIFY2(answered, "a window the test answers did not open");
}

void TestLayoutCommands::shift_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Places>("before");
    QTest::addColumn<Places>("after");

    // Left and Up move by 4 units or not at all. The key at 3 would land at -1, so the key at 40,
    // which has room, stays as well.
    QTest::newRow("left, one key at 3 holds all")
        << "ShiftLeftBtn" << Places{{3, 0}, {40, 0}} << Places{{3, 0}, {40, 0}};
    // Exactly 4 is enough: 4 - 4 = 0 is still a valid place.
    QTest::newRow("left, all at 4 or more move by 4")
        << "ShiftLeftBtn" << Places{{4, 5}, {40, 0}} << Places{{0, 5}, {36, 0}};
    // The key without room comes second here, so a command that moved keys one by one before
    // finding it would be caught.
    QTest::newRow("left, a negative Left holds all")
        << "ShiftLeftBtn" << Places{{40, 10}, {-1, 10}} << Places{{40, 10}, {-1, 10}};
    QTest::newRow("left, nothing to shift") << "ShiftLeftBtn" << Places{} << Places{};
    QTest::newRow("up, one key at 3 holds all")
        << "ShiftUpBtn" << Places{{10, 40}, {10, 3}} << Places{{10, 40}, {10, 3}};
    QTest::newRow("up, all at 4 or more move by 4")
        << "ShiftUpBtn" << Places{{10, 4}, {0, 100}} << Places{{10, 0}, {0, 96}};
    QTest::newRow("up, a negative Top holds all")
        << "ShiftUpBtn" << Places{{10, -8}, {10, 40}} << Places{{10, -8}, {10, 40}};
    // Right and Down have no limit at zero: a key at -5 simply goes to -1.
    QTest::newRow("right moves every key") << "ShiftRightBtn" << Places{{-5, 0}, {0, 3}, {100, -2}}
                                           << Places{{-1, 0}, {4, 3}, {104, -2}};
    QTest::newRow("down moves every key") << "ShiftDownBtn" << Places{{-5, 0}, {0, 3}, {100, -2}}
                                          << Places{{-5, 4}, {0, 7}, {100, 2}};
}

void TestLayoutCommands::shift()
{
    QFETCH(QString, button);
    QFETCH(Places, before);
    QFETCH(Places, after);
    TKeyCollection keys;
    // Only the place is given; the size comes from KeyPlace's defaults, 8 by 8, and the caption is
    // empty.
    for (const QPoint &p : before)
        AddKey(keys, {p.x(), p.y()});
    auto form = OpenLayout(keys);

    ClickSpeedButton(form->findChild<TSpeedButton *>(button));
    QCOMPARE(PlacesOf(keys), after);
    // The collection and the buttons are checked apart, since a command could move the keys and
    // leave the buttons behind.
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::shiftStopsAtTheLastPlace_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<Places>("before");
    QTest::addColumn<Places>("after");
    QTest::addColumn<QString>("error");

    // The largest 32-bit int, the highest Left or Top a key can have.
    constexpr int last = 2147483647;
    // 2147483643 + 4 is exactly 2147483647, so this shift still goes through.
    QTest::newRow("right, up to the last place")
        << "ShiftRightBtn" << Places{{last - 4, 0}, {0, 9}} << Places{{last, 0}, {4, 9}} << "";
    // 2147483644 + 4 = 2147483648 is one too many. The key without room is the second, so the
    // first must not have moved by the time the error is raised. Keys are numbered from 0 in the
    // message.
    QTest::newRow("right, one key past the last place holds all")
        << "ShiftRightBtn" << Places{{0, 9}, {last - 3, 0}} << Places{{0, 9}, {last - 3, 0}}
        << "Shift Right would move key 1 to left 2147483648, past 2147483647";
    QTest::newRow("down, up to the last place")
        << "ShiftDownBtn" << Places{{5, last - 4}} << Places{{5, last}} << "";
    // 2147483647 + 4 = 2147483651: the message gives the place the key would have had, so the sum
    // must be formed in a type wider than int.
    QTest::newRow("down, a key at the last place holds all")
        << "ShiftDownBtn" << Places{{5, last}, {0, 0}} << Places{{5, last}, {0, 0}}
        << "Shift Down would move key 0 to top 2147483651, past 2147483647";
}

void TestLayoutCommands::shiftStopsAtTheLastPlace()
{
    QFETCH(QString, button);
    QFETCH(Places, before);
    QFETCH(Places, after);
    QFETCH(QString, error);
    TKeyCollection keys;
    for (const QPoint &p : before)
        AddKey(keys, {p.x(), p.y()});
    auto form = OpenLayout(keys);

    ClickSpeedButton(form->findChild<TSpeedButton *>(button));
    QCOMPARE(PlacesOf(keys), after);
    // A shift that fits must leave no message at all; for the others only the start of the message
    // is fixed, and more text may follow.
    if (error.isEmpty())
        QCOMPARE(Application()->GetExceptionMessages(), QStringList());
    else
        QVERIFY2(Application()->GetLastExceptionMessage().startsWith(error),
                 qPrintable(Application()->GetLastExceptionMessage()));
    // An error in a command is reported and leaves the window open and usable.
    QVERIFY(form->isVisible());
    QCOMPARE(KeyButtons(*form).size(), keys.GetCount());
}

void TestLayoutCommands::newKeyPilesUpInTheCorner()
{
    TKeyCollection keys;
    AddKey(keys, {20, 20, 8, 8, "Old"});
    auto form = OpenLayout(keys);

    // Clicked twice, because only a second new key shows that the place is fixed at 0,0 and not
    // moved on past the first.
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QCOMPARE(keys.GetCount(), 3);
    QCOMPARE(CaptionsOf(keys), (QStringList{"Old", "", ""}));
    // Starts at 1, as index 0 is the key that was there before the clicks.
    for (int i = 1; i < 3; ++i) {
        const TKey *key = keys.GetItem(i);
        QCOMPARE(key->KeyType, ktNormal);
        QCOMPARE(QPoint(key->Left, key->Top), QPoint(0, 0));
        QCOMPARE(QSize(key->Width, key->Height), QSize(8, 8));
        QVERIFY(key->Font == form->GetKeyFont());
        QCOMPARE(key->Font.GetName(), QString("MS Sans Serif"));
    }
    QCOMPARE(ButtonsMismatch(*form, keys), QString());

    // The new button is a key button like the others: its menu deletes it.
    QVERIFY(OpenPopup(*form, keys.GetItem(2)->Control));
    // Both new buttons cover the same spot, so the menu may belong to either. The keys are alike,
    // and only the number left is checked.
    ChooseInPopup(*form, "DeleteKey1");
    QCOMPARE(keys.GetCount(), 2);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::deleteKeyRemovesTheKeyUnderTheMenu_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("left");
    // First, middle and last, because removing a key moves the indexes of those after it, and the
    // buttons must follow.
    QTest::newRow("first") << 0 << QStringList{"B", "C"};
    QTest::newRow("middle") << 1 << QStringList{"A", "C"};
    QTest::newRow("last") << 2 << QStringList{"A", "B"};
}

void TestLayoutCommands::deleteKeyRemovesTheKeyUnderTheMenu()
{
    QFETCH(int, index);
    QFETCH(QStringList, left);
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "A"});
    AddKey(keys, {10, 0, 8, 8, "B"});
    AddKey(keys, {20, 0, 8, 8, "C"});
    auto form = OpenLayout(keys);
    // A QPointer turns null when its object is destroyed, which tells a button that was deleted
    // from one that was only hidden or taken off the panel.
    QPointer<TKeyControl> doomed = keys.GetItem(index)->Control;

    QVERIFY(OpenPopup(*form, doomed));
    ChooseInPopup(*form, "DeleteKey1");
    QCOMPARE(CaptionsOf(keys), left);
    QVERIFY(!doomed);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    // Deleting a single key asks nothing, so no form may have been shown.
    QCOMPARE(FLog->Shown(), QStringList());
}

void TestLayoutCommands::clearAll_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes") << "YesButton" << true;
    QTest::newRow("No") << "NoButton" << false;
    // An empty name makes AnswerConfirmation close the box from its title bar, which counts as No
    // for this command.
    QTest::newRow("closed from the title bar") << "" << false;
}

void TestLayoutCommands::clearAll()
{
    QFETCH(QString, answer);
    QFETCH(bool, cleared);
    TKeyCollection keys;
    AddVariedKeys(keys);
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    // The button pointers are kept so that a refused command can be shown to have left the very
    // same buttons, not new ones that look alike.
    const QList<TKeyControl *> buttons = KeyButtons(*form);

    QString message;
    AnswerConfirmation(answer, &message);
    QTest::mouseClick(form->ClearBtn, Qt::LeftButton);
    // Also proves that the box opened, since the string stays empty until the queued answer fills
    // it.
    QCOMPARE(message, QString("All keys will be deleted! Proceed?"));
    if (cleared) {
        QCOMPARE(keys.GetCount(), 0);
    } else {
        QCOMPARE(KeysMismatch(keys, before), QString());
        QCOMPARE(KeyButtons(*form), buttons);
    }
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::setKeyFont_data()
{
    QTest::addColumn<QString>("answer");
    // Tells whether the font dialog is expected. An answer is queued only then, as one that nobody
    // uses would make the AllModalsAnswered check fail.
    QTest::addColumn<bool>("asksForFont");
    QTest::addColumn<bool>("choose");
    QTest::newRow("No") << "NoButton" << false << false;
    QTest::newRow("Yes, then cancelled") << "YesButton" << true << false;
    QTest::newRow("Yes, then a font") << "YesButton" << true << true;
    // Only No stops it.
    QTest::newRow("closed from the title bar, then a font") << "" << true << true;
}

void TestLayoutCommands::setKeyFont()
{
    QFETCH(QString, answer);
    QFETCH(bool, asksForFont);
    QFETCH(bool, choose);
    TKeyCollection keys;
    AddVariedKeys(keys);
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    // Held by value, to compare with the window's key font after the command.
    const TFont keyFont = form->GetKeyFont();

    QFont serif("DejaVu Serif");
    serif.setPointSize(14);
    serif.setBold(true);
    QString message;
    AnswerConfirmation(answer, &message);
    if (asksForFont)
        AnswerFontDialog(choose ? &serif : nullptr);
    QTest::mouseClick(form->KeyFontBtn, Qt::LeftButton);
    QCOMPARE(message, QString("This will set the font for ALL existing keys! Proceed?"));
    // Holds only if each queued window did open: the box alone after No, the box and the font
    // dialog otherwise.
    QVERIFY(AllModalsAnswered());

    // Covers both ways of not choosing, No in the box and Cancel in the font dialog. Neither may
    // change the keys or the window's key font.
    if (!choose) {
        QCOMPARE(KeysMismatch(keys, before), QString());
        QVERIFY(form->GetKeyFont() == keyFont);
    } else {
        QCOMPARE(form->GetKeyFont().GetName(), QString("DejaVu Serif"));
        QCOMPARE(form->GetKeyFont().GetSize(), 14);
        QCOMPARE(form->GetKeyFont().GetStyle(), TFontStyles(fsBold));
        // The symbol key keeps its face and takes the rest of the font; the others take it all.
        TFont symbolFont = form->GetKeyFont();
        symbolFont.SetName("Wingdings");
        symbolFont.SetCharset(SYMBOL_CHARSET);
        for (int i = 0; i < keys.GetCount(); ++i) {
            const TKey *key = keys.GetItem(i);
            // The ktLeft key is the only one AddVariedKeys gives a symbol charset, so its type is
            // enough to find it.
            const bool symbol = key->KeyType == ktLeft;
            QVERIFY2(key->Font == (symbol ? symbolFont : form->GetKeyFont()),
                     qPrintable(key->Font.GetName()));
            QCOMPARE(key->Control->GetFont().pixelSize(), form->GetKeyFont().ToQFont().pixelSize());
            QCOMPARE(key->GetKeyCaption(klNormal), before.GetItem(i)->GetKeyCaption(klNormal));
            if (!symbol) {
                QCOMPARE(key->Control->GetFont().family(), QString("DejaVu Serif"));
                continue;
            }
            // The button shows the arrow: the code in the symbol face, or the arrow it stands for.
            const QString shown = key->Control->GetCaption();
            if (key->Control->GetFont().family() == "Wingdings")
                QCOMPARE(shown, QString(QChar(0xDF)));
            else
                QCOMPARE(shown, QString::fromUcs4(U"\U0001F868"));
        }
        // At run time too: the keyboard draws the arrow key as one made with the symbol face at
        // the chosen size, not as a letter of the chosen font.
        auto keyPicture = [](const TKeyCollection &from, const TFont *arrowFont) {
            TOvolan keyboard;
            keyboard.GetKeys()->Assign(from);
            TKey *arrow = keyboard.GetKeys()->GetItem(2);
            // With null the arrow is drawn in the font the command gave it; otherwise in the font
            // passed in, as the picture to compare with.
            if (arrowFont)
                arrow->Font.Assign(*arrowFont);
            // The same size for each keyboard, so that the arrow's rectangle is the same and the
            // pictures can be compared pixel by pixel.
            keyboard.resize(keyboard.sizeHint());
            return keyboard.grab(keyboard.KeyRect(arrow).toAlignedRect()).toImage();
        };
        const TFont letterFont = form->GetKeyFont();
        const QImage drawn = keyPicture(keys, nullptr);
        QCOMPARE(drawn, keyPicture(keys, &symbolFont));
        // The counterpart of the check above: if the two fonts drew alike, that one would pass
        // whatever font the key had.
        QVERIFY(drawn != keyPicture(keys, &letterFont));
    }
    QCOMPARE(ButtonsMismatch(*form, keys), QString());

    // Keys made later get the window's key font, and its font dialog opens on the last choice.
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QVERIFY(keys.GetItem(keys.GetCount() - 1)->Font == form->GetKeyFont());
    QString offered;
    AnswerConfirmation("YesButton");
    // AnswerFontDialog cannot report what the dialog opened with, so the answer is written out
    // here. Capturing by reference works because the click below returns only after the dialog is
    // closed, with these locals still in scope.
    AnswerModal([&](QWidget *window) {
        auto *dialog = qobject_cast<QFontDialog *>(window);
        QVERIFY(dialog);
        offered = dialog->currentFont().family();
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    });
    QTest::mouseClick(form->KeyFontBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    // One check for both cases: the chosen face must be offered after a choice, and must not be
    // when none was made.
    QCOMPARE(offered == "DejaVu Serif", choose);
}

void TestLayoutCommands::saveThenLoadGivesBackEveryField()
{
    QTemporaryDir dir;
    TKeyCollection keys;
    AddVariedKeys(keys);
    TKeyCollection saved;
    saved.Assign(keys);
    auto form = OpenLayout(keys);

    // The dialog adds the default extension to a bare name.
    AnswerFileDialog(dir.filePath("layout"));
    QTest::mouseClick(form->SaveLayoutBtn, Qt::LeftButton);
    QVERIFY(QFile::exists(dir.filePath("layout.kly")));
    QCOMPARE(Application()->GetExceptionMessages(), QStringList());
    // Saving must not alter the keys it writes.
    QCOMPARE(KeysMismatch(keys, saved), QString());

    // Change everything, then load: the file's keys come back in place of the current ones.
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    // Shifting adds 4 to each Left, so 0, -3 and 40 become 4, 1 and 44. The keys therefore differ
    // from the saved ones even though one key added and one deleted leave the count at three.
    ClickSpeedButton(form->ShiftRightBtn);
    QVERIFY(OpenPopup(*form, keys.GetItem(0)->Control));
    ChooseInPopup(*form, "DeleteKey1");
    // Makes sure there is something to restore; without a difference the comparison after the load
    // would prove nothing.
    QVERIFY(!KeysMismatch(keys, saved).isEmpty());

    AnswerFileDialog(dir.filePath("layout.kly"));
    QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    QCOMPARE(Application()->GetExceptionMessages(), QStringList());
    QCOMPARE(KeysMismatch(keys, saved), QString());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::loadCancelledKeepsKeysAndButtons()
{
    TKeyCollection keys;
    AddVariedKeys(keys);
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    const QList<TKeyControl *> buttons = KeyButtons(*form);

    // An empty path makes AnswerFileDialog press Cancel.
    AnswerFileDialog(QString());
    QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    QCOMPARE(KeysMismatch(keys, before), QString());
    // The same button objects in the same order: a cancelled load must not rebuild the panel.
    QCOMPARE(KeyButtons(*form), buttons);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::loadShowsKeysAsAFreshWindowDoes_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("loaded");
    // "click": the Load Layout button; "held": tabbed to and pressed with Space while the mouse
    // holds the first key down.
    QTest::addColumn<QString>("how");
    // The rows cover as many, fewer and more keys than are shown, and none on either side, so
    // buttons must be reused, added or removed correctly in each case.
    QTest::newRow("three keys over three") << 3 << 3 << "click";
    QTest::newRow("two keys over three") << 3 << 2 << "click";
    QTest::newRow("three keys over one") << 1 << 3 << "click";
    QTest::newRow("three keys over none") << 0 << 3 << "click";
    QTest::newRow("no keys over three") << 3 << 0 << "click";
    QTest::newRow("by keyboard, a key held down") << 3 << 3 << "held";
}

void TestLayoutCommands::loadShowsKeysAsAFreshWindowDoes()
{
    QFETCH(int, shown);
    QFETCH(int, loaded);
    QFETCH(QString, how);
    QTemporaryDir dir;
    const QString fileName = dir.filePath("other.kly");
    TKeyCollection file;
    AddVariedKeys(file);
    KeepFirst(file, loaded);
    file.SaveToFile(fileName);
    // The shown keys lie where the file's do, and differ in everything a button shows.
    TKeyCollection keys;
    AddVariedKeys(keys);
    for (int i = 0; i < keys.GetCount(); ++i) {
        TKey *key = keys.GetItem(i);
        // The captions become X, Y and Z, none of which occurs in the file, so a button that kept
        // its old caption would show in the picture.
        key->SetKeyCaption(klNormal, QString(QChar(u'X' + i)));
        key->Font.SetName("DejaVu Serif");
        key->Font.SetColor(clWhite);
        key->Color = clGray;
    }
    KeepFirst(keys, shown);
    TKeyCollection before;
    before.Assign(keys);
    // Both reference pictures are taken before the tested window opens. Each comes from a window
    // that is closed again, so the tested one can then become active.
    const QImage shownPicture = FreshPicture(before);
    const QImage loadedPicture = FreshPicture(file);
    auto form = OpenActive(keys);

    AnswerFileDialog(fileName);
    if (how == "click") {
        QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    } else {
        PointAt(*form, keys.GetItem(0)->Control->GetBoundsRect().center());
        PressMouse(*form);
        Press(*form, Qt::Key_Tab, Qt::NoModifier);
        Press(*form, Qt::Key_Tab, Qt::NoModifier);
        // Confirms that two tabs lead to Load Layout; otherwise Space would press something else.
        QCOMPARE(QApplication::focusWidget(), form->LoadLayoutBtn);
        Press(*form, Qt::Key_Space, Qt::NoModifier);
        // The button is let go only after the load, so the window has to cope with the end of a
        // press that began on a key since replaced.
        ReleaseMouse(*form);
    }
    QVERIFY(AllModalsAnswered());
    QCOMPARE(Application()->GetExceptionMessages(), QStringList());
    QCOMPARE(KeysMismatch(keys, file), QString());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    // Compares the drawn pixels, which catches what the fields do not show, such as an old colour
    // or a part left unpainted.
    QVERIFY(form->LayoutPanel->grab().toImage() == loadedPicture);

    // Ctrl+Z takes back the whole load in one step: keys, buttons and picture return to what they
    // were before it.
    Press(*form, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(KeysMismatch(keys, before), QString());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    QVERIFY(form->LayoutPanel->grab().toImage() == shownPicture);
}

void TestLayoutCommands::failedLoadKeepsKeysAndShowsThem_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    // The first column selects the damage done to a good file in the test; the second is text the
    // error message has to contain.
    QTest::newRow("not a layout") << "text"
                                  << "not valid JSON";
    QTest::newRow("empty") << "empty"
                           << "empty";
    QTest::newRow("cut short") << "truncated"
                               << "not valid JSON";
    QTest::newRow("a field out of range") << "width"
                                          << "key 1: width 300 is out of range";
}

void TestLayoutCommands::failedLoadKeepsKeysAndShowsThem()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString fileName = dir.filePath("bad.kly");
    {
        // Starts from a file the program itself saved, so that the damage is the only thing wrong
        // with it.
        TKeyCollection other;
        AddVariedKeys(other);
        other.SaveToFile(fileName);
    }
    QByteArray bytes = ReadAll(fileName);
    if (damage == "text") {
        bytes = "a shopping list, not a keyboard";
    } else if (damage == "empty") {
        bytes.clear();
    } else if (damage == "truncated") {
        // Half of the text leaves the JSON's brackets unclosed.
        bytes.truncate(bytes.size() / 2);
    } else {
        QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QJsonArray list = root["keys"].toArray();
        QJsonObject key = list[1].toObject();
        key["width"] = 300;
        // Qt's JSON getters return copies, so the changed key has to be put back into the array,
        // and the array into the root, before the text is made again.
        list[1] = key;
        root["keys"] = list;
        bytes = QJsonDocument(root).toJson();
    }
    QVERIFY(WriteAll(fileName, bytes));

    TKeyCollection keys;
    // Unlike any key in the file, so even a part of the load taking effect would show in the
    // comparison.
    AddKey(keys, {1, 2, 8, 8, "X"});
    AddKey(keys, {11, 2, 8, 8, "Y"});
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);

    AnswerFileDialog(fileName);
    QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    const QString error = Application()->GetLastExceptionMessage();
    // The message must name the file as well as the reason.
    QVERIFY2(error.contains(fileName) && error.contains(reason), qPrintable(error));
    QVERIFY(form->isVisible());
    // In the out-of-range row key 0 of the file is good and key 1 is not, so this also shows that
    // keys read before the error are not kept.
    QCOMPARE(KeysMismatch(keys, before), QString());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutCommands::failedSaveChangesNothing()
{
    QTemporaryDir dir;
    // A regular file where the path needs a folder: no one can write there, root included.
    const QString blocker = dir.filePath("notes.txt");
    QVERIFY(WriteAll(blocker, "keep me"));
    TKeyCollection keys;
    AddVariedKeys(keys);
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    const QList<TKeyControl *> buttons = KeyButtons(*form);

    // Uses the text file as if it were a folder, so the path cannot be created.
    const QString target = blocker + "/layout.kly";
    AnswerFileDialog(target);
    QTest::mouseClick(form->SaveLayoutBtn, Qt::LeftButton);
    QVERIFY(AllModalsAnswered());
    const QString error = Application()->GetLastExceptionMessage();
    // Must name the target, so the user knows which save failed.
    QVERIFY2(error.contains("cannot save layout") && error.contains(target), qPrintable(error));
    QVERIFY(form->isVisible());
    QCOMPARE(KeysMismatch(keys, before), QString());
    QCOMPARE(KeyButtons(*form), buttons);
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    // The file in the way must come through with its contents unchanged.
    QCOMPARE(ReadAll(blocker), QByteArray("keep me"));
}

// The test class is defined in a .cpp file, so the code moc generates for it has to be included
// below, after the class.
OVOLAN_TEST_MAIN(TestLayoutCommands)
#include "tst_layoutcommands.moc"
