/*
 * Drives the key properties dialog and the More dialog behind it with clicks and key presses, and
 * checks what reaches the TKey. Most tests build a key from a table row, show it through ShownKey,
 * open the dialog with RunDialog and compare the key afterwards. The callback given to RunDialog
 * acts while ShowModal is still running, so the answer to a nested dialog is registered with
 * AnswerModal before the click that opens it, and AllModalsAnswered confirms afterwards that it
 * was used. Checks inside helpers and callbacks leave only that function, which is why callers ask
 * currentTestFailed before they go on.
 */
#include "KeyModel.h"
#include "KeyPropertiesF.h"
#include "ModalHelper.h"
#include "SysUtils.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QListView>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>

namespace {

// What a key holds, in a form a table row can give and a comparison can print.
struct KeyFields
{
    int type = ktNormal;
    // Captions and values hold one text per key level, in the order Normal, Shift, Alt Gr. Apply
    // reads them with at(), so a list given in a row must have all three entries, even if empty.
    QStringList captions{"", "", ""};
    QStringList values{"", "", ""};
    // Sizes are eight times the number shown in the dialog's lists: 8 is the item "1", 20 is "2
    // 1/2" and 80 is "10".
    int width = 8;
    int height = 8;
    QString font = QStringLiteral("MS Sans Serif");

    // Of the font only the name counts. Its height, colour and style, and the settings of the More
    // dialog, can differ without failing a comparison of KeyFields.
    bool operator==(const KeyFields &other) const
    {
        return type == other.type && captions == other.captions && values == other.values &&
               width == other.width && height == other.height && font == other.font;
    }
};

// QCOMPARE finds this by argument-dependent lookup and prints the result on a mismatch. Qt Test
// frees the text with delete[], so it has to come from qstrdup.
char *toString(const KeyFields &fields)
{
    auto codes = [](const QStringList &texts) {
        QStringList shown;
        for (const QString &text : texts) {
            QString s;
            // Characters outside ASCII are printed as their code, so the symbol caption 0xDF shows
            // as \xdf instead of a glyph that depends on the terminal and its font.
            for (QChar ch : text)
                s += ch.unicode() < 0x80 ? QString(ch)
                                         : QStringLiteral("\\x%1").arg(ch.unicode(), 0, 16);
            shown << s;
        }
        return shown.join(QLatin1Char('|'));
    };
    return qstrdup(QStringLiteral("type %1, captions %2, values %3, %4x%5, font %6")
                       .arg(fields.type)
                       .arg(codes(fields.captions), codes(fields.values))
                       .arg(fields.width)
                       .arg(fields.height)
                       .arg(fields.font)
                       .toUtf8()
                       .constData());
}

void Apply(const KeyFields &fields, TKey &key)
{
    // The cast takes any number, so a test can give the key a type the dialog does not know, such
    // as 40.
    key.KeyType = TKeyType(fields.type);
    for (int level = 0; level < KeyLevelCount; ++level) {
        key.SetKeyCaption(TKeyLevel(level), fields.captions.at(level));
        key.SetKeyValue(TKeyLevel(level), fields.values.at(level));
    }
    // Written directly: a key can hold sizes the setters refuse.
    key.Width = std::uint8_t(fields.width);
    key.Height = std::uint8_t(fields.height);
    key.Font.SetName(fields.font);
}

// The counterpart of Apply: it reads the key's stored texts, sizes and font name, not what a
// control displays, so a code that was replaced by its drawn form shows up as a difference.
KeyFields Read(const TKey &key)
{
    KeyFields fields;
    fields.type = key.KeyType;
    for (int level = 0; level < KeyLevelCount; ++level) {
        fields.captions[level] = key.GetKeyCaption(TKeyLevel(level));
        fields.values[level] = key.GetKeyValue(TKeyLevel(level));
    }
    fields.width = key.Width;
    fields.height = key.Height;
    fields.font = key.Font.GetName();
    return fields;
}

// A key shown by a button on a visible surface, as the layout window shows its keys.
struct ShownKey
{
    // The key is filled before the button is assigned to it, so the button never belongs to a
    // half-filled key. The dialog needs the button: its constructor refuses a key without one.
    explicit ShownKey(const KeyFields &fields = KeyFields())
    {
        surface.resize(400, 300);
        surface.show();
        Apply(fields, key);
        control = new TKeyControl(&surface);
        key.AssignControl(control);
    }
    // Members are destroyed in reverse order, the key before the surface that is the button's
    // parent. Deleting the button here and clearing the pointer means the key never outlives its
    // button with a stale pointer; the button also leaves the surface's child list, so it is not
    // deleted twice.
    ~ShownKey()
    {
        delete control;
        key.Control = nullptr;
    }

    QWidget surface;
    TKey key;
    TKeyControl *control;
};

// Opens the dialog over the key's surface and lets `answer` act on it as the user.
TModalResult RunDialog(ShownKey &shown, const std::function<void(TKeyPropertiesForm *)> &answer)
{
    TKeyPropertiesForm form(&shown.surface, &shown.key);
    // Registered before ShowModal, which does not return until the dialog ends. Capturing `answer`
    // by reference works because the call it serves finishes inside this function.
    AnswerModal([&answer](QWidget *window) {
        auto *dialog = qobject_cast<TKeyPropertiesForm *>(window);
        QVERIFY(dialog);
        answer(dialog);
        // A failed check must not leave the dialog waiting for a user.
        if (QTest::currentTestFailed() && dialog->isVisible())
            dialog->reject();
    });
    return form.ShowModal();
}

// A radio button reacts only inside its style's click area, which covers the indicator and the
// text. In a wide column the centre of a button with a short caption such as "Up" can lie outside
// that area, so the click goes to the centre of the area itself.
void ClickRadio(QAbstractButton *button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // initFrom copies the state common to all widgets but not the caption, and the style needs the
    // caption to work out how wide the click area is.
    option.text = button->text();
    const QRect clickable =
        button->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, clickable.center());
}

// Compares the whole caption, so it must be given exactly as in the list, "Function [ F1 - F12 ]"
// included. An unknown caption fails the test but returns to the caller as usual.
void ClickKeyType(TKeyPropertiesForm *form, const QString &caption)
{
    for (int i = 0; i < KeyTypeCount; ++i) {
        QAbstractButton *button = form->KeyTypeRadioGroup->GetButton(i);
        if (button && button->text() == caption) {
            ClickRadio(button);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no key type \"%1\"").arg(caption)));
}

void TypeInto(QLineEdit *edit, const QString &text)
{
    // A disabled edit would swallow the input without a sign. Steps that type into a value edit
    // therefore need a key type that enables it first.
    QVERIFY(edit->isEnabled());
    QTest::mouseClick(edit, Qt::LeftButton);
    // Selecting everything makes the first typed character replace the old text. For an empty text
    // there is no such character, so Delete removes the selection instead.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        for (QChar ch : text) {
            // Qt's key tables know ASCII only; other letters come as text, as from a compose key.
            if (ch.unicode() < 0x80)
                QTest::keyClick(edit, ch.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), {});
        }
    // Catches input that the edit shortened, changed or refused, so a later check is not blamed
    // for it.
    QCOMPARE(edit->text(), text);
}

// Picks an item of a drop-down list with the keyboard, as a person does without the mouse.
void PickItem(QComboBox *combo, const QString &text)
{
    // Home selects the first item and each Down moves one further, so the index is also the number
    // of presses. "3" has index 5 in the size lists: Home lands on "1/2" and five presses lead
    // over "1", "1 1/2", "2" and "2 1/2" to "3".
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), text);
}

// Answers the font dialog: picks `family` in its list of faces and confirms, or cancels it when
// `family` is empty. Returns the family the dialog offered on opening.
QString AnswerFontDialog(QWidget *window, const QString &family)
{
    auto *dialog = qobject_cast<QFontDialog *>(window);
    if (!dialog || dialog->objectName() != QLatin1String("FontDialog")) {
        // This function returns a value, so QVERIFY and QFAIL, which expand to a plain return,
        // cannot be used; the failure is recorded directly and followed by an explicit return.
        QTest::qFail("the font dialog did not open", __FILE__, __LINE__);
        return QString();
    }
    // Read before anything is clicked, since choosing a face changes the dialog's current font.
    const QString offered = dialog->currentFont().family();
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    if (family.isEmpty()) {
        QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
        return offered;
    }
    // The list of faces is the one that offers `family`.
    for (QListView *list : dialog->findChildren<QListView *>()) {
        // The dialog has further lists, for styles and sizes. Only an exact match in the list's
        // texts picks a list, and those without the family are passed over.
        const QModelIndexList found = list->model()->match(
            list->model()->index(0, 0), Qt::DisplayRole, family, 1, Qt::MatchExactly);
        if (found.isEmpty())
            continue;
        // An item outside the visible part of the list cannot be hit by a click on the viewport,
        // so it is scrolled into view before its rectangle is taken.
        list->scrollTo(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(found.first()).center());
        break;
    }
    // A wrong choice is recorded as a failure, but the dialog is still confirmed below. Returning
    // here would leave it open and its caller blocked.
    if (dialog->currentFont().family() != family)
        QTest::qFail(qPrintable(QStringLiteral("could not choose %1").arg(family)), __FILE__,
                     __LINE__);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    return offered;
}

// Steps are "click|<type caption>", "type|<edit>|<text>", "pick|<list>|<item>" and
// "font|<family>" (chosen with the Font button).
void Perform(TKeyPropertiesForm *form, const QString &step)
{
    // "type|NormalCaptionEdit|z" becomes the three parts "type", "NormalCaptionEdit" and "z". In a
    // "type" step the text is read with value(), so a step that lacks the third part empties the
    // edit.
    const QStringList parts = step.split(QLatin1Char('|'));
    if (parts.at(0) == QLatin1String("font")) {
        const QString family = parts.at(1);
        // The click on the button does not return until the font dialog has closed, so its answer
        // must be registered first. The check after the click fails if no dialog took the answer.
        AnswerModal([family](QWidget *window) { AnswerFontDialog(window, family); });
        ClickButton(form, QStringLiteral("FontBtn"));
        QVERIFY(AllModalsAnswered());
    } else if (parts.at(0) == QLatin1String("click")) {
        ClickKeyType(form, parts.at(1));
    } else if (parts.at(0) == QLatin1String("type")) {
        auto *edit = form->findChild<TEdit *>(parts.at(1));
        QVERIFY2(edit, qPrintable(step));
        TypeInto(edit, parts.value(2));
    } else if (parts.at(0) == QLatin1String("pick")) {
        auto *combo = form->findChild<TComboBox *>(parts.at(1));
        QVERIFY2(combo, qPrintable(step));
        PickItem(combo, parts.at(2));
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
    }
}

// Ends the dialog the way a person would: "OK", "Return", "Cancel", "Escape" or "TitleBar".
void CloseBy(TKeyPropertiesForm *form, const QString &how)
{
    // Keys go to the focused widget, as from a real keyboard, and reach the dialog only if that
    // widget leaves them unhandled. Without any focus they are sent to the form itself.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : form;
    if (how == QLatin1String("OK"))
        ClickButton(form, QStringLiteral("OKBtn"));
    else if (how == QLatin1String("Cancel"))
        ClickButton(form, QStringLiteral("CancelBtn"));
    else if (how == QLatin1String("Return"))
        QTest::keyClick(focus, Qt::Key_Return);
    else if (how == QLatin1String("Escape"))
        QTest::keyClick(focus, Qt::Key_Escape);
    else if (how == QLatin1String("TitleBar"))
        CloseFromTitleBar(form);
    else
        QFAIL(qPrintable(QStringLiteral("unknown way to close: %1").arg(how)));
}

TFont FontNamed(const QString &name)
{
    TFont font;
    font.SetName(name);
    return font;
}

const QString Wingdings = QStringLiteral("Wingdings");
const QString SansSerif = QStringLiteral("MS Sans Serif");

// Steps in the More dialog: "type|<edit>|<text>", "pick|<list>|<item>", and "choose|#rrggbb"
// (typed into the colour chooser's own field).
void PerformInSettings(TKeySettingsForm *form, const QString &step)
{
    // Follows the same pattern as Perform but works on the More dialog, whose edits and lists are
    // looked up by object name among its own children.
    const QStringList parts = step.split(QLatin1Char('|'));
    if (parts.at(0) == QLatin1String("type")) {
        auto *edit = form->findChild<TEdit *>(parts.at(1));
        QVERIFY2(edit, qPrintable(step));
        TypeInto(edit, parts.value(2));
    } else if (parts.at(0) == QLatin1String("pick")) {
        auto *combo = form->findChild<TComboBox *>(parts.at(1));
        QVERIFY2(combo, qPrintable(step));
        PickItem(combo, parts.at(2));
    } else if (parts.at(0) == QLatin1String("choose")) {
        const QString color = parts.at(1);
        AnswerModal([color](QWidget *window) {
            QVERIFY(window->objectName() == QLatin1String("FaceColorDialog"));
            QLineEdit *html = nullptr;
            // The chooser has several line edits. The one for the colour code is recognised by its
            // text, which starts with '#'; the chooser's own object names are not relied on.
            for (auto *edit : window->findChildren<QLineEdit *>())
                if (edit->text().startsWith(QLatin1Char('#')))
                    html = edit;
            QVERIFY(html);
            TypeInto(html, color);
            // Return in the code field confirms the chooser, so no separate click on its OK button
            // is needed.
            QTest::keyClick(html, Qt::Key_Return);
        });
        ClickButton(form, QStringLiteral("FaceColorBtn"));
        QVERIFY(AllModalsAnswered());
    } else {
        QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
    }
}

TKeySettings Settings(const QString &color, const QStringList &alternates, TKeyRepeat repeat)
{
    TKeySettings settings;
    // An empty colour stands for clNone. Missing alternates count as empty because value() returns
    // an empty text beyond the end of the list, so a row may pass {} for a key without alternates.
    settings.Color = color.isEmpty() ? clNone : StringToColor(color);
    for (int level = 0; level < KeyLevelCount; ++level)
        settings.Alternates[level] = ParseAlternates(alternates.value(level));
    settings.Repeat = repeat;
    return settings;
}

// Opens the More dialog from the properties dialog with its button, and answers it.
void InSettings(TKeyPropertiesForm *form, const std::function<void(TKeySettingsForm *)> &answer)
{
    // Works like RunDialog, one level deeper: the callback runs while the More dialog is open on
    // top of the properties dialog, and ClickButton returns once it has closed. After a failed
    // check the dialog is rejected, so that the outer callback can continue.
    AnswerModal([answer](QWidget *window) {
        auto *dialog = qobject_cast<TKeySettingsForm *>(window);
        QVERIFY(dialog);
        answer(dialog);
        if (QTest::currentTestFailed() && dialog->isVisible())
            dialog->reject();
    });
    ClickButton(form, QStringLiteral("MoreBtn"));
    QVERIFY(AllModalsAnswered());
}

} // namespace

// Found by QCOMPARE beside the type, which lives outside this file's namespace.
char *toString(const TKeySettings &settings)
{
    // Alternates are joined by blanks within a level and by '|' between levels, so à á â on
    // Normal, none on Shift and € on Alt Gr print as [à á â||€].
    QStringList lists;
    for (const QStringList &list : settings.Alternates)
        lists << list.join(QLatin1Char(' '));
    return qstrdup(
        QStringLiteral("colour %1, alternates [%2], repeat %3")
            .arg(settings.Color == clNone ? QStringLiteral("none") : ColorToString(settings.Color),
                 lists.join(QStringLiteral("|")))
            .arg(int(settings.Repeat))
            .toUtf8()
            .constData());
}

// Makes the two types usable as table columns with addColumn and QFETCH. It has to stand at global
// scope, ahead of the functions that use them as such.
Q_DECLARE_METATYPE(KeyFields)
Q_DECLARE_METATYPE(TKeySettings)

class TestKeyProperties : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void formResourceComponents_data();
    void formResourceComponents();
    void formResourceSettings();
    void tabOrderFollowsTheLayout();

    void editsTheKey_data();
    void editsTheKey();
    void typesEnableTheirEdits_data();
    void typesEnableTheirEdits();
    void symbolKeysGetWingdingsCaptions_data();
    void symbolKeysGetWingdingsCaptions();
    void fontButtonChangesTheKeyAtOnce_data();
    void fontButtonChangesTheKeyAtOnce();

    void moreSettingsReachTheKeyOnlyWithOk_data();
    void moreSettingsReachTheKeyOnlyWithOk();
    void badMoreSettingsKeepTheDialogOpen_data();
    void badMoreSettingsKeepTheDialogOpen();

    void keyWithoutButtonIsRefused();
    void keyOfUnknownTypeKeepsTheDialogOpenOnOk();

    // Runs last: it takes the symbol face away from the rest of the run.
    void symbolCaptionsWithoutTheFace_data();
    void symbolCaptionsWithoutTheFace();
};

// Qt Test runs this after each row, not just after each test function. An answer still waiting
// here means that a dialog the row expected never opened.
void TestKeyProperties::cleanup()
{
    QVERIFY(AllModalsAnswered());
    ClearPendingModals();
    // GetLastExceptionMessage would otherwise still return the message of an earlier row, and a
    // test that expects a report could pass without one.
    Application()->ClearExceptionMessages();
}

void TestKeyProperties::formResourceComponents_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry"); // width and height 0: the label sizes itself
    QTest::addColumn<QString>("caption");

    const QString form = QStringLiteral("KeyPropertiesForm");
    const QString captions = QStringLiteral("KeyCaptionsGroupBox");
    const QString values = QStringLiteral("KeyValuesGroupBox");
    // The row's name is also the object name under which the test looks the component up, so it
    // must match the form exactly. Positions are relative to the named parent, not to the form.
    auto row = [](const char *name, const char *kind, const QString &parent, QRect geometry,
                  const char *caption) {
        QTest::newRow(name) << QString::fromLatin1(kind) << parent << geometry
                            << QString::fromUtf8(caption);
    };
    row("KeyTypeRadioGroup", "TRadioGroup", form, {8, 8, 245, 254}, " Key Type ");
    row("KeyCaptionsGroupBox", "QGroupBox", form, {264, 8, 121, 121}, " Key Captions ");
    row("Label1", "QLabel", captions, {12, 24, 0, 0}, "Normal:");
    row("Label2", "QLabel", captions, {12, 58, 0, 0}, "Shift:");
    row("Label3", "QLabel", captions, {12, 92, 0, 0}, "Alt Gr:");
    row("NormalCaptionEdit", "TEdit", captions, {60, 20, 49, 21}, "");
    row("ShiftCaptionEdit", "TEdit", captions, {60, 54, 49, 21}, "");
    row("AltGrCaptionEdit", "TEdit", captions, {60, 86, 49, 21}, "");
    row("KeyValuesGroupBox", "QGroupBox", form, {264, 144, 121, 118}, " Key Values ");
    row("Label4", "QLabel", values, {12, 24, 0, 0}, "Normal:");
    row("Label5", "QLabel", values, {12, 58, 0, 0}, "Shift:");
    row("Label6", "QLabel", values, {12, 92, 0, 0}, "Alt Gr:");
    row("NormalValueEdit", "TEdit", values, {60, 20, 49, 21}, "");
    row("ShiftValueEdit", "TEdit", values, {60, 54, 49, 21}, "");
    row("AltGrValueEdit", "TEdit", values, {60, 88, 49, 21}, "");
    row("Label7", "QLabel", form, {8, 272, 0, 0}, "Key Width");
    row("Label8", "QLabel", form, {76, 272, 0, 0}, "Key Height");
    row("KeyWidthComboBox", "TComboBox", form, {8, 288, 53, 21}, "1");
    row("KeyHeightComboBox", "TComboBox", form, {76, 288, 53, 21}, "1");
    row("FontBtn", "TButton", form, {148, 284, 75, 25}, "&Font");
    // Replaced on construction by the button's font: the key's default font here.
    row("FontLabel", "QLabel", form, {232, 289, 0, 0}, "MS Sans Serif 8");
    row("MoreBtn", "TButton", form, {148, 328, 75, 25}, "&More…");
    row("OKBtn", "TButton", form, {232, 328, 75, 25}, "&OK");
    row("CancelBtn", "TButton", form, {312, 328, 75, 25}, "&Cancel");
}

void TestKeyProperties::formResourceComponents()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);

    ShownKey shown;
    TKeyPropertiesForm form(&shown.surface, &shown.key);
    auto *component = form.findChild<QWidget *>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(component);
    // The meta-object names the class of the object itself, so a plain QLineEdit where a TEdit
    // belongs fails, although a cast to QLineEdit would accept both.
    QCOMPARE(QString::fromLatin1(component->metaObject()->className()), kind);
    QCOMPARE(component->parentWidget()->objectName(), parent);
    QCOMPARE(component->pos(), geometry.topLeft());
    if (geometry.width() > 0)
        QCOMPARE(component->size(), geometry.size());

    // Each kind of component keeps its caption in a different property. A component that fits none
    // of the branches leaves the text empty and fails unless its row expects an empty caption.
    QString text;
    if (auto *box = qobject_cast<QGroupBox *>(component))
        text = box->title();
    else if (auto *label = qobject_cast<QLabel *>(component))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(component))
        text = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(component))
        text = edit->text();
    else if (auto *combo = qobject_cast<QComboBox *>(component))
        text = combo->currentText();
    QCOMPARE(text, caption);
}

void TestKeyProperties::formResourceSettings()
{
    ShownKey shown;
    TKeyPropertiesForm form(&shown.surface, &shown.key);

    QCOMPARE(form.GetCaption(), QStringLiteral("Key Properties"));
    QCOMPARE(form.GetBorderStyle(), QStringLiteral("bsDialog"));
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    QCOMPARE(form.minimumSize(), QSize(395, 369));
    QCOMPARE(form.maximumSize(), QSize(395, 369));
    QCOMPARE(form.GetColor(), clBtnFace);
    QCOMPARE(form.GetFont().GetName(), SansSerif);
    // A negative height is the character height in pixels. At 96 dots per inch 11 pixels are 11 *
    // 72 / 96 = 8.25 points, which is the 8 in the label "MS Sans Serif 8".
    QCOMPARE(form.GetFont().GetHeight(), -11);
    QCOMPARE(form.GetFont().GetColor(), clWindowText);
    QCOMPARE(form.GetFont().GetStyle(), TFontStyles(0));

    // The order matters as much as the texts: an item's index is the number of its key type, and
    // typesEnableTheirEdits clicks the buttons by that number.
    const QStringList types{"Normal",
                            "Shift",
                            "Caps Lock",
                            "Escape",
                            "Alt Gr",
                            "Enter",
                            "Tabulator",
                            "Backspace",
                            "Insert",
                            "Delete",
                            "Home",
                            "End",
                            "Page Up",
                            "Page Down",
                            "Left",
                            "Right",
                            "Up",
                            "Down",
                            "Function [ F1 - F12 ]"};
    QCOMPARE(form.KeyTypeRadioGroup->GetItems(), types);
    QCOMPARE(form.KeyTypeRadioGroup->GetColumns(), 2);
    for (int i = 0; i < KeyTypeCount; ++i)
        QCOMPARE(form.KeyTypeRadioGroup->GetButton(i)->text(), types.at(i));

    // The item at index i stands for a stored size of (i + 1) * 4: index 0, "1/2", is 4, index 5,
    // "3", is 24, and index 19, "10", is 80. Inserting or moving an item would change what the
    // others store.
    const QStringList sizes{"1/2",   "1", "1 1/2", "2", "2 1/2", "3", "3 1/2", "4", "4 1/2", "5",
                            "5 1/2", "6", "6 1/2", "7", "7 1/2", "8", "8 1/2", "9", "9 1/2", "10"};
    for (QComboBox *combo : {static_cast<QComboBox *>(form.KeyWidthComboBox),
                             static_cast<QComboBox *>(form.KeyHeightComboBox)}) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, sizes);
        QVERIFY(!combo->isEditable());
    }

    QVERIFY(form.OKBtn->isDefault());
    QCOMPARE(form.OKBtn->GetModalResult(), mrOk);
    QVERIFY(!form.CancelBtn->isDefault());
    QCOMPARE(form.CancelBtn->GetModalResult(), mrCancel);
    QCOMPARE(form.FontBtn->GetModalResult(), mrNone);

    QVERIFY(form.FontDialog);
    QCOMPARE(form.FontDialog->GetFont().GetName(), SansSerif);
    QCOMPARE(form.FontDialog->GetFont().GetHeight(), -11);
    QCOMPARE(form.FontDialog->GetFont().GetColor(), clWindowText);
    QCOMPARE(form.FontDialog->GetFont().GetStyle(), TFontStyles(0));
    QCOMPARE(form.FontDialog->Options, TFontDialogOptions(fdEffects | fdForceFontExist));
    QCOMPARE(form.FontDialog->MinFontSize, 0);
    QCOMPARE(form.FontDialog->MaxFontSize, 0);

    QRect placed;
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *dialog) {
        // The place is the window's own, its frame included; the size is its client area.
        placed = QRect(dialog->pos(), dialog->size());
        CloseBy(dialog, QStringLiteral("Cancel"));
    });
    QCOMPARE(result, mrCancel);
    QCOMPARE(placed, QRect(370, 216, 395, 369));
}

void TestKeyProperties::tabOrderFollowsTheLayout()
{
    ShownKey shown;
    QStringList visited;
    RunDialog(shown, [&](TKeyPropertiesForm *form) {
        // Only an active window has a focus widget, so the test waits for activation before it
        // presses Tab.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->KeyTypeRadioGroup->GetButton(0)->setFocus(Qt::TabFocusReason);
        // Thirteen stops and the first one again make fourteen names, which proves that Tab wraps
        // around. The limit of 60 presses ends the loop if the focus gets stuck somewhere, and the
        // comparison then fails on the shorter list.
        for (int press = 0; press < 60 && visited.size() < 14; ++press) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            // Each radio button stands for its group.
            const QString name = focus->parentWidget() == form->KeyTypeRadioGroup
                                     ? form->KeyTypeRadioGroup->objectName()
                                     : focus->objectName();
            // Several presses can stay within the radio group, whose buttons share one name here,
            // so repeated names in a row are recorded once.
            if (visited.isEmpty() || visited.last() != name)
                visited << name;
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        CloseBy(form, QStringLiteral("Cancel"));
    });
    const QStringList expected{"KeyTypeRadioGroup", "NormalCaptionEdit", "ShiftCaptionEdit",
                               "AltGrCaptionEdit",  "NormalValueEdit",   "ShiftValueEdit",
                               "AltGrValueEdit",    "KeyWidthComboBox",  "KeyHeightComboBox",
                               "FontBtn",           "MoreBtn",           "OKBtn",
                               "CancelBtn",         "KeyTypeRadioGroup"};
    QCOMPARE(visited.mid(0, expected.size()), expected);
}

void TestKeyProperties::editsTheKey_data()
{
    QTest::addColumn<KeyFields>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<QStringList>("openSizes"); // the width and height items shown on opening
    QTest::addColumn<KeyFields>("after");

    KeyFields normal;
    normal.captions = QStringList{"a", "A", "@"};
    // The Alt Gr value q differs from its caption @, so a row fails if the dialog mixes up
    // captions and values.
    normal.values = QStringList{"a", "A", "q"};

    const QStringList edits{"type|NormalCaptionEdit|z", "click|Home", "pick|KeyWidthComboBox|3"};
    KeyFields home = normal;
    home.type = ktHome;
    // Home is one of the types that keep only the normal caption, so OK empties the other two. The
    // values stay as they were, and the item "3" is stored as 3 * 8 = 24.
    home.captions = QStringList{"z", "", ""};
    home.width = 24;
    for (const char *way : {"OK", "Return"})
        QTest::addRow("%s saves", way) << normal << edits << way << QStringList{"1", "1"} << home;
    for (const char *way : {"Cancel", "Escape", "TitleBar"})
        QTest::addRow("%s saves nothing", way)
            << normal << edits << way << QStringList{"1", "1"} << normal;

    KeyFields typed = normal;
    typed.captions = QStringList{"a", "B", "@"};
    typed.values = QStringList{"n1", "n2", "n3"};
    QTest::newRow("a Normal key stores its captions and all three values")
        << normal
        << QStringList{"type|ShiftCaptionEdit|B", "type|NormalValueEdit|n1",
                       "type|ShiftValueEdit|n2", "type|AltGrValueEdit|n3"}
        << "OK" << QStringList{"1", "1"} << typed;

    for (int type : {ktShift, ktCapsLock, ktDown}) {
        KeyFields special = normal;
        // Uses the type as the key's starting state, so nothing is clicked: opening and confirming
        // alone is enough to empty the Shift and Alt Gr captions.
        special.type = type;
        KeyFields saved = special;
        saved.captions = QStringList{"a", "", ""};
        // Opening a Down key must not give it the arrow: that is for choosing the type.
        QTest::addRow("type %d opens and saves without Shift and Alt Gr captions", type)
            << special << QStringList{} << "OK" << QStringList{"1", "1"} << saved;
    }
    KeyFields function = normal;
    function.type = ktFunction;
    QTest::newRow("a Function key keeps its captions")
        << function << QStringList{} << "OK" << QStringList{"1", "1"} << function;

    // The value edits are read by the type the key has after OK, not the one it had before.
    KeyFields madeShift = normal;
    madeShift.type = ktShift;
    madeShift.captions = QStringList{"a", "", ""};
    // All three value edits are filled while the key is still Normal, but after the change to
    // Shift only the normal one is taken: N is stored, X and Y are dropped, and the key keeps its
    // old A and q.
    madeShift.values = QStringList{"N", "A", "q"};
    QTest::newRow("Normal made Shift keeps the Shift and Alt Gr values")
        << normal
        << QStringList{"type|NormalValueEdit|N", "type|ShiftValueEdit|X", "type|AltGrValueEdit|Y",
                       "click|Shift"}
        << "OK" << QStringList{"1", "1"} << madeShift;
    KeyFields shiftKey = madeShift;
    shiftKey.values = QStringList{"v", "A", "q"};
    KeyFields madeFunction = shiftKey;
    madeFunction.type = ktFunction;
    // The value edits are disabled for a Shift key, so the steps go through Normal to type X and Y
    // before choosing Function. A Function key takes all three edits, and v comes from the
    // untouched normal one.
    madeFunction.values = QStringList{"v", "X", "Y"};
    QTest::newRow("Shift made Function stores the Shift and Alt Gr values")
        << shiftKey
        << QStringList{"click|Normal", "type|ShiftValueEdit|X", "type|AltGrValueEdit|Y",
                       "click|Function [ F1 - F12 ]"}
        << "OK" << QStringList{"1", "1"} << madeFunction;
    KeyFields normalToFunction = normal;
    normalToFunction.type = ktFunction;
    QTest::newRow("Normal made Function keeps captions and values")
        << normal << QStringList{"click|Function [ F1 - F12 ]"} << "OK" << QStringList{"1", "1"}
        << normalToFunction;

    // Choosing Left gives the key the symbol font at once, and Cancel does not take it back.
    // Caption and type wait for OK, so they are unchanged here.
    KeyFields wingdings = normal;
    wingdings.font = Wingdings;
    QTest::newRow("Left then Cancel leaves the key in Wingdings")
        << normal << QStringList{"click|Left"} << "Cancel" << QStringList{"1", "1"} << wingdings;
    KeyFields left;
    left.type = ktLeft;
    // The edit may display another character in place of this code. If OK stored the displayed
    // text, the caption would change although nobody touched it; this row guards against that.
    left.captions = QStringList{QString(QChar(0xDF)), "", ""};
    left.font = Wingdings;
    QTest::newRow("a stored Wingdings caption survives OK")
        << left << QStringList{} << "OK" << QStringList{"1", "1"} << left;

    auto sized = [&normal](int width, int height) {
        KeyFields fields = normal;
        fields.width = width;
        fields.height = height;
        return fields;
    };
    QTest::newRow("width 8 opens on 1, 2 1/2 stores 20")
        << sized(8, 8) << QStringList{"pick|KeyWidthComboBox|2 1/2", "pick|KeyHeightComboBox|10"}
        << "OK" << QStringList{"1", "1"} << sized(20, 80);
    // 10 lies halfway between 8 and 12 and goes to the lower item, "1"; 83 is nearest to 80, "10".
    // OK writes the shown items back, so sizes that fall between two items are lost even when
    // nothing was edited.
    QTest::newRow("width 10 opens on 1 and OK stores 8")
        << sized(10, 83) << QStringList{} << "OK" << QStringList{"1", "10"} << sized(8, 80);
    // Sizes outside the lists end up on the first or last item: 0 opens on "1/2" and is stored as
    // 4, 84 opens on "10" and is stored as 80.
    QTest::newRow("width 0 and height 84 take the nearest items")
        << sized(0, 84) << QStringList{} << "OK" << QStringList{"1/2", "10"} << sized(4, 80);
    QTest::newRow("width 200 and height 2 take the nearest items")
        << sized(200, 2) << QStringList{} << "OK" << QStringList{"10", "1/2"} << sized(80, 4);
}

void TestKeyProperties::editsTheKey()
{
    QFETCH(KeyFields, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, closeBy);
    QFETCH(QStringList, openSizes);
    QFETCH(KeyFields, after);

    ShownKey shown(before);
    QStringList opened;
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *form) {
        // Taken before the first step, since a "pick" step would change what the lists show.
        opened << form->KeyWidthComboBox->currentText() << form->KeyHeightComboBox->currentText();
        for (const QString &step : steps) {
            Perform(form, step);
            // A failed check in a helper returns only from the helper. Stopping here keeps later
            // steps from acting on a wrong state, and RunDialog then rejects the dialog that is
            // still open.
            if (QTest::currentTestFailed())
                return;
        }
        CloseBy(form, closeBy);
    });
    QCOMPARE(opened, openSizes);
    const bool saves = closeBy == QLatin1String("OK") || closeBy == QLatin1String("Return");
    QCOMPARE(result, saves ? mrOk : mrCancel);
    QCOMPARE(Read(shown.key), after);
}

void TestKeyProperties::typesEnableTheirEdits_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("byClick");
    for (int type = 0; type < KeyTypeCount; ++type) {
        QTest::addRow("opened with type %d", type) << type << false;
        QTest::addRow("type %d clicked", type) << type << true;
    }
}

void TestKeyProperties::typesEnableTheirEdits()
{
    QFETCH(int, type);
    QFETCH(bool, byClick);

    KeyFields fields;
    // The key must start with a type other than the clicked one, or the click would change
    // nothing. Normal and Function are used because neither empties the Shift and Alt Gr captions,
    // so "s" and "g" are still there when the click comes.
    fields.type = byClick ? (type == ktNormal ? ktFunction : ktNormal) : type;
    fields.captions = QStringList{"n", "s", "g"};
    fields.values = QStringList{"v", "w", "x"};
    ShownKey shown(fields);
    RunDialog(shown, [&](TKeyPropertiesForm *form) {
        if (byClick)
            ClickRadio(form->KeyTypeRadioGroup->GetButton(type));
        QCOMPARE(form->KeyTypeRadioGroup->GetItemIndex(), type);

        const bool normal = type == ktNormal;
        QVERIFY(form->NormalCaptionEdit->isEnabled());
        QCOMPARE(form->NormalCaptionEdit->GetColor(), clWindow);
        // The normal caption is editable for every type; these five are only for Normal, and a
        // disabled edit also takes the form's grey. Function counts as disabled here too, although
        // it keeps its texts.
        for (TEdit *edit : {form->ShiftCaptionEdit, form->AltGrCaptionEdit, form->NormalValueEdit,
                            form->ShiftValueEdit, form->AltGrValueEdit}) {
            QVERIFY2(edit->isEnabled() == normal, qPrintable(edit->objectName()));
            QVERIFY2(edit->GetColor() == (normal ? clWindow : clBtnFace),
                     qPrintable(edit->objectName()));
        }
        // Relies on the order of the types: everything from Shift to Down has one caption, while
        // Normal at the start and Function at the end keep all three. For Home the Shift and Alt
        // Gr captions are shown empty, yet the disabled value edits still show "w" and "x".
        const bool single = type >= ktShift && type <= ktDown;
        QCOMPARE(form->ShiftCaptionEdit->text(), single ? QString() : QStringLiteral("s"));
        QCOMPARE(form->AltGrCaptionEdit->text(), single ? QString() : QStringLiteral("g"));
        QCOMPARE(form->ShiftValueEdit->text(), QStringLiteral("w"));
        QCOMPARE(form->AltGrValueEdit->text(), QStringLiteral("x"));
        CloseBy(form, QStringLiteral("Cancel"));
    });
}

void TestKeyProperties::symbolKeysGetWingdingsCaptions_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("savedType");
    QTest::addColumn<int>("savedCode"); // 0: the caption stays "a"
    QTest::addColumn<QString>("savedFont");

    const struct
    {
        const char *caption;
        int type;
        // The caption's code in the symbol font, which is what the key stores, not the Unicode
        // arrow it looks like.
        int code;
    } symbols[] = {{"Enter", ktEnter, 0xC3},        {"Page Up", ktPageUp, 0xF1},
                   {"Page Down", ktPageDown, 0xF2}, {"Left", ktLeft, 0xDF},
                   {"Right", ktRight, 0xE0},        {"Up", ktUp, 0xE1},
                   {"Down", ktDown, 0xE2}};
    for (const auto &symbol : symbols)
        QTest::newRow(symbol.caption)
            << QStringList{symbol.caption} << symbol.type << symbol.code << Wingdings;
    // The column was declared as int, and Qt Test requires the exact type, so the enumerator is
    // converted. In the loop above, the struct member is already an int.
    QTest::newRow("Home keeps caption and font")
        << QStringList{"Home"} << int(ktHome) << 0 << SansSerif;
    // Going back to Normal does not undo what choosing Left did: both the code 0xDF and the symbol
    // font remain, and OK stores them.
    QTest::newRow("Left then Normal keeps the symbol")
        << QStringList{"Left", "Normal"} << int(ktNormal) << 0xDF << Wingdings;
}

void TestKeyProperties::symbolKeysGetWingdingsCaptions()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, savedType);
    QFETCH(int, savedCode);
    QFETCH(QString, savedFont);
    const QString caption = savedCode ? QString(QChar(savedCode)) : QStringLiteral("a");

    KeyFields fields;
    fields.captions = QStringList{"a", "", ""};
    ShownKey shown(fields);
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *form) {
        for (const QString &click : clicks)
            ClickKeyType(form, click);
        // The font reaches the key before OK.
        QCOMPARE(shown.key.Font.GetName(), savedFont);
        QCOMPARE(form->NormalCaptionEdit->GetFontName(), savedFont);
        // Shown as this machine can draw it, whether or not it has the symbol face.
        const TFont font = FontNamed(savedFont);
        // The edit is compared with the drawn form, whereas the checks after the dialog compare
        // the key with the code itself. The two may differ on a machine without the symbol face,
        // and only the code may be stored.
        QCOMPARE(form->NormalCaptionEdit->text(), DisplayCaption(font, caption));
        QCOMPARE(form->NormalCaptionEdit->font().families(), DisplayFont(font, caption).families());
        CloseBy(form, QStringLiteral("OK"));
    });
    QCOMPARE(result, mrOk);
    QCOMPARE(int(shown.key.KeyType), savedType);
    QCOMPARE(shown.key.GetKeyCaption(klNormal), caption);
    QCOMPARE(shown.key.Font.GetName(), savedFont);
}

void TestKeyProperties::fontButtonChangesTheKeyAtOnce_data()
{
    QTest::addColumn<bool>("chooseFont");
    QTest::addColumn<QString>("closeBy");
    QTest::newRow("font chosen, then Cancel") << true << "Cancel";
    QTest::newRow("font chosen, then OK") << true << "OK";
    QTest::newRow("font dialog cancelled") << false << "OK";
}

void TestKeyProperties::fontButtonChangesTheKeyAtOnce()
{
    QFETCH(bool, chooseFont);
    QFETCH(QString, closeBy);

    // A symbol caption shows what its code means in whichever face is chosen.
    KeyFields fields;
    fields.type = ktLeft;
    fields.captions = QStringList{QString(QChar(0xDF)), "", ""};
    fields.font = Wingdings;
    ShownKey shown(fields);
    // The label checked below shows points: at 96 dots per inch 16 pixels are 16 * 72 / 96 = 12,
    // hence "Wingdings 12".
    shown.key.Font.SetHeight(-16);

    // An empty family tells AnswerFontDialog to press Cancel, and in that case the key must keep
    // Wingdings.
    const QString chosen = chooseFont ? QStringLiteral("DejaVu Serif") : QString();
    const QString expected = chooseFont ? chosen : Wingdings;
    QString offered;
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *form) {
        const QString label = form->FontLabel->text();
        QCOMPARE(label, QStringLiteral("Wingdings 12"));
        AnswerModal([&](QWidget *window) { offered = AnswerFontDialog(window, chosen); });
        ClickButton(form, QStringLiteral("FontBtn"));
        QVERIFY(AllModalsAnswered());
        // The font dialog has to open with the key's font; the default font on the form is a
        // different one, so the two cannot be confused here.
        QCOMPARE(offered, Wingdings);

        // The key has the font before the dialog ends; the label keeps the button's.
        QCOMPARE(shown.key.Font.GetName(), expected);
        for (TEdit *edit :
             {form->NormalCaptionEdit, form->ShiftCaptionEdit, form->AltGrCaptionEdit})
            QCOMPARE(edit->GetFontName(), expected);
        QCOMPARE(form->NormalCaptionEdit->text(),
                 DisplayCaption(FontNamed(expected), QString(QChar(0xDF))));
        QCOMPARE(form->FontLabel->text(), label);
        CloseBy(form, closeBy);
    });
    QCOMPARE(result, closeBy == QLatin1String("OK") ? mrOk : mrCancel);
    // The same font is expected after OK and after Cancel, because the font dialog writes to the
    // key directly and Cancel on the properties dialog does not restore the old one.
    QCOMPARE(shown.key.Font.GetName(), expected);
    // The code is the caption, whatever face shows it.
    QCOMPARE(shown.key.GetKeyCaption(klNormal), QString(QChar(0xDF)));
}

void TestKeyProperties::moreSettingsReachTheKeyOnlyWithOk_data()
{
    QTest::addColumn<TKeySettings>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("settingsCloseBy");
    QTest::addColumn<QString>("closeBy");
    QTest::addColumn<TKeySettings>("after");

    const TKeySettings plain;
    const TKeySettings accents =
        Settings(QStringLiteral("#204060"), {"é è ê", "É È", ""}, krNoRepeat);
    // The double blank in the normal alternates must not produce an empty entry: the list is
    // expected to be à, á and â.
    const QStringList edits{"type|FaceColorEdit|#ff8000", "type|NormalAlternatesEdit|à  á â",
                            "type|AltGrAlternatesEdit|€", "pick|RepeatComboBox|Always"};
    // The steps do not touch the Shift alternates, so this result fits only a key that starts
    // without any, as `plain` does. The rows that start from `accents` expect nothing to be
    // stored.
    const TKeySettings edited = Settings(QStringLiteral("#ff8000"), {"à á â", "", "€"}, krRepeat);
    QTest::newRow("both OK store every setting") << plain << edits << "OK"
                                                 << "OK" << edited;
    QTest::newRow("Cancel on Key Properties stores nothing") << plain << edits << "OK"
                                                             << "Cancel" << plain;
    QTest::newRow("Escape on Key Properties stores nothing") << accents << edits << "OK"
                                                             << "Escape" << accents;
    QTest::newRow("Cancel on More keeps what the key had") << accents << edits << "Cancel"
                                                           << "OK" << accents;
    QTest::newRow("the title bar on More keeps what the key had") << accents << edits << "TitleBar"
                                                                  << "OK" << accents;
    // A single blank in the Shift field counts as no alternates, just like an empty field, and an
    // empty colour field takes the colour away.
    QTest::newRow("emptied fields take the settings away")
        << accents
        << QStringList{"type|FaceColorEdit|", "type|NormalAlternatesEdit|",
                       "type|ShiftAlternatesEdit| ", "pick|RepeatComboBox|As its type does"}
        << "OK"
        << "OK" << plain;
    QTest::newRow("a colour chosen in the chooser")
        << plain << QStringList{"choose|#2040c0"} << "OK"
        << "OK" << Settings(QStringLiteral("#2040c0"), {}, krByType);
    // Sixteen is the most a level may hold, so this row is the last one accepted;
    // badMoreSettingsKeepTheDialogOpen tries seventeen.
    QTest::newRow("a named colour and sixteen alternates")
        << plain
        << QStringList{"type|FaceColorEdit|clRed",
                       "type|ShiftAlternatesEdit|a b c d e f g h i j k l m n o p"}
        << "OK"
        << "OK"
        << Settings(QStringLiteral("clRed"), {"", "a b c d e f g h i j k l m n o p", ""}, krByType);
}

void TestKeyProperties::moreSettingsReachTheKeyOnlyWithOk()
{
    QFETCH(TKeySettings, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, settingsCloseBy);
    QFETCH(QString, closeBy);
    QFETCH(TKeySettings, after);

    ShownKey shown;
    before.WriteTo(shown.key);
    TKeySettings shownOnOpening;
    RunDialog(shown, [&](TKeyPropertiesForm *form) {
        InSettings(form, [&](TKeySettingsForm *settings) {
            // Rebuilds the settings from what the dialog displays before the first step, so a
            // value that is stored but not shown is noticed. The cast relies on the list's items
            // standing in the order of TKeyRepeat.
            shownOnOpening = Settings(settings->FaceColorEdit->text(),
                                      {settings->AlternatesEdits[0]->text(),
                                       settings->AlternatesEdits[1]->text(),
                                       settings->AlternatesEdits[2]->text()},
                                      TKeyRepeat(settings->RepeatComboBox->currentIndex()));
            for (const QString &step : steps) {
                PerformInSettings(settings, step);
                if (QTest::currentTestFailed())
                    return;
            }
            if (settingsCloseBy == QLatin1String("OK"))
                ClickButton(settings, QStringLiteral("OKBtn"));
            else if (settingsCloseBy == QLatin1String("Cancel"))
                ClickButton(settings, QStringLiteral("CancelBtn"));
            else
                CloseFromTitleBar(settings);
        });
        // Nothing reaches the key before Key Properties' own OK.
        QCOMPARE(TKeySettings::OfKey(shown.key), before);
        CloseBy(form, closeBy);
    });
    QCOMPARE(shownOnOpening, before);
    QCOMPARE(TKeySettings::OfKey(shown.key), after);
}

void TestKeyProperties::badMoreSettingsKeepTheDialogOpen_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("reported");

    QTest::newRow("not a colour") << "type|FaceColorEdit|orange"
                                  << "Face colour: 'orange'";
    // The text has seventeen single letters, a to q, one more than allowed. The report must name
    // the level as well as both numbers.
    QTest::newRow("seventeen alternates")
        << "type|AltGrAlternatesEdit|a b c d e f g h i j k l m n o p q"
        << "Alt Gr alternates: 17 texts are more than the 16";
}

void TestKeyProperties::badMoreSettingsKeepTheDialogOpen()
{
    QFETCH(QString, step);
    QFETCH(QString, reported);

    ShownKey shown;
    const TKeySettings before = Settings(QStringLiteral("#102030"), {"x y", "", ""}, krRepeat);
    before.WriteTo(shown.key);
    bool stayedOpen = false;
    QString message;
    RunDialog(shown, [&](TKeyPropertiesForm *form) {
        InSettings(form, [&](TKeySettingsForm *settings) {
            PerformInSettings(settings, step);
            // The click returns although the input is refused: the dialog stays open and the error
            // goes to the application's last message. Both have to be read here, before Cancel
            // closes the dialog.
            ClickButton(settings, QStringLiteral("OKBtn"));
            stayedOpen = settings->isVisible();
            message = Application()->GetLastExceptionMessage();
            ClickButton(settings, QStringLiteral("CancelBtn"));
        });
        // Confirming the outer dialog shows that the refused input was not kept in some half-read
        // form: after this OK the key must still have its earlier settings.
        CloseBy(form, QStringLiteral("OK"));
    });
    QVERIFY(stayedOpen);
    QVERIFY2(message.contains(reported), qPrintable(message));
    QCOMPARE(TKeySettings::OfKey(shown.key), before);
}

void TestKeyProperties::keyWithoutButtonIsRefused()
{
    TKey key;
    QWidget owner;
    // The key has no control, so the constructor is expected to throw and the form never exists.
    // QFAIL is reached only if it does not.
    try {
        TKeyPropertiesForm form(&owner, &key);
        QFAIL("a key without a button must be refused");
    } catch (const Exception &e) {
        QVERIFY2(e.Message().contains(QLatin1String("button")), qPrintable(e.Message()));
    }
}

void TestKeyProperties::keyOfUnknownTypeKeepsTheDialogOpenOnOk()
{
    KeyFields fields;
    // The known types run from 0 to 18, so no radio button matches 40 and the group opens with
    // nothing selected, which is the index -1.
    fields.type = 40;
    fields.captions = QStringList{"a", "b", "c"};
    ShownKey shown(fields);
    bool stayedOpen = false;
    QString reported;
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *form) {
        QCOMPARE(form->KeyTypeRadioGroup->GetItemIndex(), -1);
        TypeInto(form->NormalCaptionEdit, QStringLiteral("z"));
        // With no type selected this first OK is refused, so the call returns with the dialog
        // still open. The key must then be wholly unchanged, the new caption included, while the
        // edit keeps the typed z for the second attempt.
        CloseBy(form, QStringLiteral("OK"));
        stayedOpen = form->isVisible();
        reported = Application()->GetLastExceptionMessage();
        QCOMPARE(Read(shown.key), fields);
        QCOMPARE(form->NormalCaptionEdit->text(), QStringLiteral("z"));
        // Choosing a type removes the cause of the refusal, so the next OK closes the dialog and
        // stores z together with the new type.
        ClickKeyType(form, QStringLiteral("Normal"));
        CloseBy(form, QStringLiteral("OK"));
    });
    QVERIFY(stayedOpen);
    QVERIFY2(reported.contains(QLatin1String("key type")), qPrintable(reported));
    QCOMPARE(result, mrOk);
    QCOMPARE(int(shown.key.KeyType), int(ktNormal));
    QCOMPARE(shown.key.GetKeyCaption(klNormal), QStringLiteral("z"));
}

void TestKeyProperties::symbolCaptionsWithoutTheFace_data()
{
    QTest::addColumn<KeyFields>("before");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<KeyFields>("after");

    KeyFields normal;
    normal.captions = QStringList{"a", "", ""};
    KeyFields left = normal;
    left.type = ktLeft;
    // The expected captions are codes, even though this test runs without the face that draws
    // them. What the edit displays in their place is checked separately.
    left.captions = QStringList{QString(QChar(0xDF)), "", ""};
    left.font = Wingdings;
    KeyFields madeNormal = left;
    madeNormal.type = ktNormal;
    KeyFields otherFace = left;
    // Another face changes only the font name; the code 0xDF stays the caption, as it would with
    // the symbol face present.
    otherFace.font = QStringLiteral("DejaVu Serif");
    KeyFields downAgain = left;
    downAgain.type = ktDown;
    downAgain.captions = QStringList{QString(QChar(0xE2)), "", ""};

    QTest::newRow("Left chosen") << normal << QStringList{"click|Left"} << left;
    QTest::newRow("Left key opened") << left << QStringList{} << left;
    QTest::newRow("Left key made Normal") << left << QStringList{"click|Normal"} << madeNormal;
    QTest::newRow("Left key made Down") << left << QStringList{"click|Down"} << downAgain;
    QTest::newRow("Left key given another face")
        << left << QStringList{"font|DejaVu Serif"} << otherFace;
}

void TestKeyProperties::symbolCaptionsWithoutTheFace()
{
    QFETCH(KeyFields, before);
    QFETCH(QStringList, steps);
    QFETCH(KeyFields, after);

    // Application fonts are numbered from 0, and a number without a font yields an empty list, so
    // trying the first 64 finds the symbol font wherever it was loaded. The removal holds for the
    // whole process, and no later test could count on the face.
    for (int id = 0; id < 64; ++id)
        if (QFontDatabase::applicationFontFamilies(id).contains(Wingdings))
            QFontDatabase::removeApplicationFont(id);
    // Stops the test if the face is also installed on the system itself, where removing the
    // application's copy has no effect on it.
    QVERIFY(!FontFaceInstalled(Wingdings));

    ShownKey shown(before);
    QString caption;
    QString expectedShown;
    const TModalResult result = RunDialog(shown, [&](TKeyPropertiesForm *form) {
        for (const QString &step : steps) {
            Perform(form, step);
            if (QTest::currentTestFailed())
                return;
        }
        // Both texts are gathered while the dialog is open, because the form is gone by the time
        // the comparisons below run.
        caption = form->NormalCaptionEdit->text();
        const QString code = after.captions.at(0);
        expectedShown = DisplayCaption(FontNamed(after.font), code);
        // Without the face a symbol code is shown as the arrow it stands for.
        if (after.font == Wingdings)
            QVERIFY(expectedShown != code);
        CloseBy(form, QStringLiteral("OK"));
    });
    QCOMPARE(result, mrOk);
    QCOMPARE(caption, expectedShown);
    // Completes the round trip: the edit showed a substitute character, but the key must still
    // hold the code. Otherwise the caption would be wrong on a machine that has the face.
    QCOMPARE(Read(shown.key), after);
}

OVOLAN_TEST_MAIN(TestKeyProperties)
#include "tst_keyproperties.moc"
