/*
 * Sets up layout windows for tests, drives them with mouse and key events, and checks the key
 * buttons against the key collection. A test adds keys, opens a window over them and acts on it,
 * then asks for the first mismatch as text. Answers to modal dialogs are handed to AnswerModal as
 * callbacks that run later, once the dialog is up, so they have to be queued before the click that
 * opens it. ModalLog hooks the global Screen() and records the forms that come up.
 */
#include "LayoutTestKit.h"

#include "ModalHelper.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <climits>

namespace {

// The log that the Screen() hook writes to. The hook captures nothing and reaches the log through
// this pointer, so one ModalLog may live at a time: a second would take over the pointer, and its
// destructor would clear it for both.
ModalLog *ActiveLog = nullptr;

void ClickBoxButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    // A dialog may hold several button boxes, and button() gives null for one without this
    // standard button, so the first box that has it gets the click.
    for (auto *box : dialog->findChildren<QDialogButtonBox *>()) {
        if (QPushButton *button = box->button(which)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    qWarning("no such button in %s", qPrintable(dialog->objectName()));
}

} // namespace

TKey *AddKey(TKeyCollection &keys, const KeyPlace &place)
{
    auto *key = new TKey(ktNormal);
    key->SetLeft(place.left);
    key->SetTop(place.top);
    key->SetWidth(place.width);
    key->SetHeight(place.height);
    key->SetKeyCaption(klNormal, place.caption);
    keys.AddKey(key);
    return key;
}

std::unique_ptr<TLayoutForm> OpenLayout(TKeyCollection &keys)
{
    auto form = std::make_unique<TLayoutForm>(nullptr, &keys);
    form->show();
    // A timeout only warns. The caller still gets the window, and its own checks decide whether
    // the test passes.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the layout window was not exposed");
    return form;
}

std::unique_ptr<TLayoutForm> OpenActive(TKeyCollection &keys)
{
    auto form = OpenLayout(keys);
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the layout window did not become active");
    return form;
}

QList<TKeyControl *> KeyButtons(const TLayoutForm &form)
{
    QList<TKeyControl *> buttons;
    for (int i = 0; i < form.LayoutPanel->GetControlCount(); ++i) {
        // The panel's list holds the grid lines as well; the cast gives null for those and they
        // are skipped.
        if (auto *button = qobject_cast<TKeyControl *>(form.LayoutPanel->GetControl(i)))
            buttons.append(button);
    }
    return buttons;
}

QString ButtonsMismatch(const TLayoutForm &form, const TKeyCollection &keys)
{
    const TPanel *panel = form.LayoutPanel;
    // The grid comes first, so that the buttons lie over it.
    constexpr int gridLines = 251 + 188;
    // With three keys the panel must hold 439 + 3 = 442 controls. Settling the total first also
    // keeps the index gridLines + i inside the list in the loop below.
    if (panel->GetControlCount() != gridLines + keys.GetCount())
        return QStringLiteral("%1 controls on the panel for %2 keys")
            .arg(panel->GetControlCount())
            .arg(keys.GetCount());
    // findChildren searches the whole tree under the panel, so a key button nested inside another
    // control is counted here too.
    const int strays = panel->findChildren<TKeyControl *>().size() - keys.GetCount();
    if (strays != 0)
        return QStringLiteral("%1 key buttons too many on the panel").arg(strays);
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        const auto *button = qobject_cast<TKeyControl *>(panel->GetControl(gridLines + i));
        const QString which = QStringLiteral("key %1 %2: ").arg(i).arg(toString(*key));
        if (!button)
            return which +
                   QStringLiteral("control %1 of the panel is no key button").arg(gridLines + i);
        if (key->Control != button || button->Key != key)
            return which + QStringLiteral("not bound to the button in its place");
        // Four pixels a unit, held where an edge would leave int or lie on its first pixel.
        auto place = [](qint32 units, int size) {
            // Widened to 64 bits before multiplying, as units * 4 can pass the int range. Left 10
            // gives 40; Left 2147483647 with width 8 gives 8589934588, which is held at 2147483647
            // - 32 = 2147483615.
            return int(
                std::clamp<qint64>(qint64(units) * 4, INT_MIN + 1, qint64(INT_MAX) - size * 4));
        };
        const QRect expected(place(key->Left, key->Width), place(key->Top, key->Height),
                             key->Width * 4, key->Height * 4);
        if (button->GetBoundsRect() != expected)
            return which + QStringLiteral("button at %1,%2 %3x%4")
                               .arg(button->GetLeft())
                               .arg(button->GetTop())
                               .arg(button->GetWidth())
                               .arg(button->GetHeight());
        // The caption goes through DisplayCaption with the key's font, because a key in a symbol
        // face may show another character than the one it stores.
        if (button->GetCaption() != DisplayCaption(key->Font, key->GetKeyCaption(klNormal)))
            return which + QStringLiteral("button shows '%1'").arg(button->GetCaption());
        if (button->GetParent() != panel || !button->GetVisible())
            return which + QStringLiteral("button is hidden");
    }
    return {};
}

void ClickSpeedButton(const TSpeedButton *button)
{
    // The event is sent to the button's parent at the button's place in it, so the parent has to
    // pass the click on to the button.
    QTest::mouseClick(button->GetParent(), Qt::LeftButton, {}, button->GetBoundsRect().center());
}

bool OpenPopup(TLayoutForm &form, TKeyControl *button)
{
    return OpenPopupAt(form, button->GetBoundsRect().center());
}

bool OpenPopupAt(TLayoutForm &form, QPoint panelPoint)
{
    PointAt(form, panelPoint);
    // The click carries no position of its own and lands where PointAt left the pointer, so the
    // two calls must stay in this order.
    ClickMouse(form, Qt::RightButton);
    return QTest::qWaitFor([&] { return form.PopupMenu->isVisible(); });
}

void ChooseInPopup(TLayoutForm &form, const QString &itemName)
{
    for (int i = 0; i < form.PopupMenu->GetItemCount(); ++i) {
        TMenuItem *item = form.PopupMenu->GetItem(i);
        // Items are matched by object name, not by the text shown. The menu must already be open,
        // since the click uses the item's place in it.
        if (item->objectName() == itemName) {
            QTest::mouseClick(form.PopupMenu, Qt::LeftButton, {},
                              form.PopupMenu->actionGeometry(item).center());
            return;
        }
    }
    qWarning("no item %s in the pop-up menu", qPrintable(itemName));
}

void AnswerConfirmation(const QString &buttonName, QString *message)
{
    // The name is captured by value because the callback runs after this function has returned.
    // The message is captured as a pointer, so the caller's string must live until the box is
    // answered.
    AnswerModal([buttonName, message](QWidget *box) {
        if (box->objectName() != QLatin1String("MessageDlg")) {
            qWarning("expected the confirmation box, got %s", qPrintable(box->objectName()));
            return;
        }
        if (message) {
            auto *text = box->findChild<QLabel *>(QStringLiteral("Message"));
            *message = text ? text->text() : QString();
        }
        if (buttonName.isEmpty())
            CloseFromTitleBar(box);
        else
            ClickButton(box, buttonName);
    });
}

void AnswerFileDialog(const QString &path)
{
    AnswerModal([path](QWidget *window) {
        auto *dialog = qobject_cast<QFileDialog *>(window);
        if (!dialog) {
            qWarning("expected a file dialog, got %s", qPrintable(window->objectName()));
            return;
        }
        if (path.isEmpty()) {
            ClickBoxButton(dialog, QDialogButtonBox::Cancel);
            return;
        }
        // This is the object name Qt's own file dialog gives its name box; a native dialog would
        // have no such child.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        // The name is typed with the box focused, as a person does: only then does the dialog
        // let go of the file it opened with selected.
        dialog->activateWindow();
        edit->setFocus();
        if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }))
            qWarning("the file name box did not get the focus");
        // Set rather than typed key by key: the completer would select each folder on the way.
        edit->setText(path);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

void AnswerFontDialog(const QFont *font)
{
    // The font is copied now, since the caller's may be gone when the dialog opens.
    const std::optional<QFont> chosen = font ? std::optional<QFont>(*font) : std::nullopt;
    AnswerModal([chosen](QWidget *window) {
        auto *dialog = qobject_cast<QFontDialog *>(window);
        if (!dialog) {
            qWarning("expected the font dialog, got %s", qPrintable(window->objectName()));
            return;
        }
        if (!chosen) {
            ClickBoxButton(dialog, QDialogButtonBox::Cancel);
            return;
        }
        dialog->setCurrentFont(*chosen);
        ClickBoxButton(dialog, QDialogButtonBox::Ok);
    });
}

void AnswerKeyProperties(std::optional<QString> caption)
{
    AnswerModal([caption](QWidget *window) {
        if (window->objectName() != QLatin1String("KeyPropertiesForm")) {
            qWarning("expected the key properties dialog, got %s",
                     qPrintable(window->objectName()));
            return;
        }
        if (!caption) {
            ClickButton(window, QStringLiteral("CancelBtn"));
            return;
        }
        auto *edit = window->findChild<QLineEdit *>(QStringLiteral("NormalCaptionEdit"));
        edit->selectAll();
        // An empty caption is not the same as none: it clears the box and presses OK. keyClicks
        // with an empty string would type nothing and leave the old text, hence the Delete key.
        if (caption->isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, *caption);
        ClickButton(window, QStringLiteral("OKBtn"));
    });
}

ModalLog::ModalLog()
{
    ActiveLog = this;
    Screen().OnActiveFormChange = [](TForm *form) {
        if (!ActiveLog)
            return;
        const QString name = QString::fromLatin1(form->metaObject()->className());
        // Logged before the throw, so a form that is refused still appears in Shown().
        ActiveLog->FShown.append(name);
        if (AllModalsAnswered())
            throw Exception(QStringLiteral("unexpected window %1").arg(name));
    };
}

ModalLog::~ModalLog()
{
    Screen().OnActiveFormChange = nullptr;
    ActiveLog = nullptr;
}
