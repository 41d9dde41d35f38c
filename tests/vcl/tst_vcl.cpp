/*
 * Exercises VCL-style classes built on Qt widgets: fonts, colours, actions, forms, panels and
 * dialogs. A test slot builds its own objects, drives them through setters or simulated clicks and
 * keys, then compares what they report or paint. A slot with a partner ending in _data runs once
 * for each row of that partner. ShowModal and MessageDlg block until their window closes, so a
 * test hands AnswerModal the code that will answer before making the call. The application, the
 * screen and the queue of answers are shared between tests, so cleanup() resets them.
 */
#include "ActnList.h"
#include "Buttons.h"
#include "Controls.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "ModalHelper.h"
#include "StdCtrls.h"
#include "SysUtils.h"

#include <QDir>
#include <QKeySequence>
#include <QTest>
#include <QTimer>

#include <memory>

// Qt Test finds the private slots through the meta-object and runs them in the order declared, so
// a new test needs only a slot here. Because the class is defined in a .cpp file, its moc output
// has to be included at the end of that file.
class TestVcl : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void typeTestedConversion();
    void fontHeightAndSize_data();
    void fontHeightAndSize();
    void fontAssignCopiesEveryField();
    void colorsRoundTripThroughText_data();
    void colorsRoundTripThroughText();
    void colorTextsOfOtherSpellingsAreRefused_data();
    void colorTextsOfOtherSpellingsAreRefused();

    void menuItemRunsItsActionAsActionComponent();
    void handlerExceptionIsReportedAndWindowStays();
    void onlyTheLatestReportsAreKept();

    void modalResultEndsShowModal_data();
    void modalResultEndsShowModal();
    void closeHandlerReadsTheResultAndCanRefuse();
    void messageDlgAnswers_data();
    void messageDlgAnswers();
    void messageDlgFitsItsTextAndCaption_data();
    void messageDlgFitsItsTextAndCaption();
    void dialogBorderKeepsADesignedSize();
    void exceptionAsFormBecomesActiveLeavesShowModal();

    void designingIsSetOnAnyComponentAndHeardOnce();
    void panelPaintsItsControlsInZOrderBeneathWidgets();
    void panelKeepsOrderOfControls();
    void alignedPanelsDock();
    void radioGroupClickFollowsItemIndex();
    void fileDialogShowsWindowsDriveAsHome();
};

// Qt Test calls this by name after each test and each data row, failed ones too, so an unused
// answer or a kept message can't leak into the next one.
void TestVcl::cleanup()
{
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    // One test installs a handler here that throws; left in place, it would break later tests that
    // show a form.
    Screen().OnActiveFormChange = nullptr;
}

void TestVcl::typeTestedConversion()
{
    TPanel panel;
    QWidget *asWidget = &panel;
    QCOMPARE(As<TPanel>(asWidget), &panel);
    QCOMPARE(As<QFrame>(asWidget), static_cast<QFrame *>(&panel));
    // Null is no cast error: it comes back as null, while an object of the wrong class raises.
    QCOMPARE(As<TPanel>(static_cast<QObject *>(nullptr)), nullptr);
    try {
        As<TSpeedButton>(asWidget);
        QFAIL("converting a panel to a speed button must raise");
    } catch (const EInvalidCast &e) {
        // The message has to name both the real class and the one asked for.
        QVERIFY2(e.Message().contains("TPanel") && e.Message().contains("TSpeedButton"),
                 qPrintable(e.Message()));
    }
}

void TestVcl::fontHeightAndSize_data()
{
    // Heights are negative pixel counts and sizes are points. The rows agree with 96 dots per inch
    // and rounding to nearest: 13 * 72 / 96 = 9.75 gives 10, and 11 * 72 / 96 = 8.25 gives 8.
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("size");
    QTest::newRow("-11 is 8 points") << -11 << 8;
    QTest::newRow("-13 is 10 points") << -13 << 10;
    QTest::newRow("-16 is 12 points") << -16 << 12;
    QTest::newRow("-32 is 24 points") << -32 << 24;
}

void TestVcl::fontHeightAndSize()
{
    QFETCH(int, height);
    QFETCH(int, size);
    TFont font;
    font.SetHeight(height);
    QCOMPARE(font.GetSize(), size);
    QCOMPARE(font.ToQFont().pixelSize(), -height);
    // The other way round, a size must read back unchanged although 8 points is 10.67 pixels at 96
    // dots per inch, which is no whole height.
    TFont fromSize;
    fromSize.SetSize(size);
    QCOMPARE(fromSize.GetSize(), size);
}

void TestVcl::fontAssignCopiesEveryField()
{
    TFont source;
    source.SetName("Wingdings");
    source.SetHeight(-20);
    source.SetCharset(SYMBOL_CHARSET);
    source.SetColor(clRed);
    source.SetStyle(fsBold | fsStrikeOut);
    TFont target;
    // Shows that the fresh font differs first; otherwise the equality after Assign would prove
    // nothing.
    QVERIFY(target != source);
    target.Assign(source);
    QVERIFY(target == source);
    // A copy, not a share: changing the source leaves the copy alone.
    source.SetName("MS Sans Serif");
    QCOMPARE(target.GetName(), QString("Wingdings"));
}

void TestVcl::colorsRoundTripThroughText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("color");
    QTest::newRow("silver") << "clSilver" << uint(0xC0C0C0);
    QTest::newRow("button face") << "clBtnFace" << uint(clBtnFace);
    QTest::newRow("window text") << "clWindowText" << uint(clWindowText);
    // In the text red comes first, while the number holds red in its lowest byte: 12, 34, 56
    // becomes 0x563412.
    QTest::newRow("plain rgb is stored bgr") << "#123456" << uint(0x563412);
    QTest::newRow("none") << "clNone" << uint(clNone);
    // 13 is 0x0D, so a system colour that has no name is written as its whole value in hex.
    QTest::newRow("a system colour without a name") << "$FF00000D" << uint(clSystemColor | 13);
    // #rrggbb has no room for the top byte 02, so the $ form is used. Its digits are the stored
    // number itself, with no swap of red and blue.
    QTest::newRow("bits above the plain ones") << "$02123456" << 0x02123456u;
}

void TestVcl::colorsRoundTripThroughText()
{
    QFETCH(QString, text);
    QFETCH(uint, color);
    // Checked in both directions, so a colour that is loaded and saved keeps its exact spelling.
    QCOMPARE(uint(StringToColor(text)), color);
    QCOMPARE(ColorToString(color), text);
    QCOMPARE(ColorToQColor(clSilver), QColor(192, 192, 192));
    QVERIFY_THROWS_EXCEPTION(EConvertError, StringToColor("clNoSuchColour"));
}

void TestVcl::colorTextsOfOtherSpellingsAreRefused_data()
{
    QTest::addColumn<QString>("text");
    // Only the spelling that ColorToString would write is accepted. Thus $00123456 is refused
    // because that colour is written #563412, and $FF00000d because hex digits are written in
    // capitals.
    for (const char *text : {"#+12345", "# 12345", "#0x1234", "#12345", "#1234567", "#12345g",
                             "$FF00000d", "$00123456", "$1FFFFFFF", "$+F00000D", "clnone", ""})
        QTest::newRow(text) << QString::fromLatin1(text);
    // Unicode counts these as decimal digits, so a test for digits that isn't limited to ASCII
    // would let them through.
    QTest::newRow("full-width digits") << QString::fromUtf8("#１２３４５６");
}

// A number parser takes signs, spaces and a 0x; each of these would save as another text.
void TestVcl::colorTextsOfOtherSpellingsAreRefused()
{
    QFETCH(QString, text);
    // Caught by hand rather than with the macro, so that the whole message can be compared and a
    // wrongly accepted text is shown with the colour it was read as.
    try {
        const TColor color = StringToColor(text);
        QFAIL(qPrintable(QStringLiteral("read as %1").arg(ColorToString(color))));
    } catch (const EConvertError &e) {
        QCOMPARE(e.Message(), QStringLiteral("'%1' is not a colour (use a name such as "
                                             "clWindowText or #rrggbb)")
                                  .arg(text));
    }
}

void TestVcl::menuItemRunsItsActionAsActionComponent()
{
    QWidget window;
    auto *menu = new TPopupMenu(&window);
    auto *action = new TAction(&window);
    action->SetCaption("&Properties");
    QObject *seen = nullptr;
    // The sender is the action itself, whichever control ran it; GetActionComponent tells which
    // control that was. A failed comparison leaves only this lambda, and `seen` then stays null
    // for the check below.
    action->OnExecute = [&](QObject *sender) {
        QCOMPARE(sender, action);
        seen = action->GetActionComponent();
    };
    TMenuItem *item = menu->AddItem("Properties1", action);
    QCOMPARE(item->text(), QString("&Properties"));
    QCOMPARE(item->GetParentMenu(), menu);
    item->trigger();
    QCOMPARE(seen, item);
    // The component is known only while the handler runs and is cleared afterwards.
    QCOMPARE(action->GetActionComponent(), nullptr);

    // The same action on a button: the caption is taken over, and the handler now sees the button
    // in place of the menu item.
    auto *button = new TButton(&window);
    button->SetAction(action);
    QCOMPARE(button->text(), QString("&Properties"));
    window.show();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(seen, button);
}

void TestVcl::handlerExceptionIsReportedAndWindowStays()
{
    TForm form;
    form.resize(200, 100);
    auto *button = new TButton(&form);
    button->setGeometry(10, 10, 80, 24);
    // Qt does not support exceptions passing through its event delivery, so this one has to be
    // caught before it leaves the button's click handling.
    button->OnClick = [](QObject *) { throw EInvalidCast("Invalid class typecast"); };
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(Application()->GetLastExceptionMessage(), QString("Invalid class typecast"));
    QVERIFY(form.isVisible());
}

void TestVcl::onlyTheLatestReportsAreKept()
{
    const int bound = TApplication::MaxKeptExceptionMessages;
    // Five reports more than are kept, numbered from 0. The oldest five, 0 to 4, drop out, which
    // leaves 5 up to bound + 4.
    for (int i = 0; i < bound + 5; ++i) {
        // Announced before the call that logs it. Qt Test fails the test if an announced message
        // never comes, so this also checks that each report is logged.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QString::number(i)));
        Application()->HandleException(QString::number(i));
    }
    const QStringList kept = Application()->GetExceptionMessages();
    QCOMPARE(kept.size(), bound);
    QCOMPARE(kept.first(), QString::number(5));
    QCOMPARE(kept.last(), QString::number(bound + 4));
}

void TestVcl::modalResultEndsShowModal_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("OK button") << "ok" << mrOk;
    QTest::newRow("Cancel button") << "cancel" << mrCancel;
    QTest::newRow("Escape key") << "escape" << mrCancel;
    QTest::newRow("title bar") << "titlebar" << mrCancel;
    QTest::newRow("Enter presses the default button") << "enter" << mrOk;
}

void TestVcl::modalResultEndsShowModal()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    TForm form;
    form.resize(200, 100);
    auto *ok = new TButton(&form);
    ok->setObjectName("OKBtn");
    ok->SetModalResult(mrOk);
    ok->setDefault(true);
    auto *cancel = new TButton(&form);
    cancel->setObjectName("CancelBtn");
    cancel->SetModalResult(mrCancel);
    cancel->move(100, 0);
    // Stays -1 if OnClose never runs. The handler reads the result from the form, so the result
    // has to be set before OnClose is called.
    int closedWith = -1;
    form.OnClose = [&](QObject *, TCloseAction &) { closedWith = form.GetModalResult(); };
    // Queued before ShowModal, which doesn't return until this code has made the form close.
    AnswerModal([how](QWidget *w) {
        if (how == "ok")
            ClickButton(w, "OKBtn");
        else if (how == "cancel")
            ClickButton(w, "CancelBtn");
        else if (how == "escape")
            QTest::keyClick(w, Qt::Key_Escape);
        else if (how == "enter")
            QTest::keyClick(w, Qt::Key_Return);
        else
            CloseFromTitleBar(w);
    });
    QCOMPARE(form.ShowModal(), result);
    QCOMPARE(closedWith, result);
    QVERIFY(AllModalsAnswered());
}

void TestVcl::closeHandlerReadsTheResultAndCanRefuse()
{
    TForm form;
    // The first close finds 1 and is refused; the next finds 0 and goes through, as would later
    // ones.
    int refusals = 1;
    form.OnClose = [&](QObject *, TCloseAction &action) {
        if (refusals-- > 0)
            action = caNone;
    };
    // The refused close must leave the form open. Setting mrYes then closes it for good, and
    // ShowModal must return that rather than the cancel of the first attempt.
    AnswerModal([&](QWidget *w) {
        CloseFromTitleBar(w);
        QVERIFY(w->isVisible());
        static_cast<TForm *>(w)->SetModalResult(mrYes);
    });
    QCOMPARE(form.ShowModal(), mrYes);
}

void TestVcl::messageDlgAnswers_data()
{
    // An answer is the object name of a button, "key|" followed by a key to type, or empty for
    // closing by the title bar.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("result");
    QTest::newRow("Yes") << "YesButton" << mrYes;
    QTest::newRow("No") << "NoButton" << mrNo;
    // The box has no Cancel button, yet closing it must not count as No.
    QTest::newRow("title bar close is neither") << "" << mrCancel;
    // The underlined letter answers, with Alt or alone, as in the platform's own message box.
    QTest::newRow("key Y") << "key|Y" << mrYes;
    QTest::newRow("key n") << "key|n" << mrNo;
    QTest::newRow("key Alt+N") << "key|Alt+N" << mrNo;
    QTest::newRow("key Return: the default, Yes") << "key|Return" << mrYes;
}

void TestVcl::messageDlgAnswers()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QString shown;
    AnswerModal([&](QWidget *box) {
        // Copied out while the box is open and compared once MessageDlg has returned.
        shown = box->findChild<QLabel *>("Message")->text();
        if (answer.isEmpty()) {
            CloseFromTitleBar(box);
        } else if (answer.startsWith(QLatin1String("key|"))) {
            // Skips the four characters of "key|". QKeySequence splits "Alt+N" into the key and
            // its modifier; it ignores the case of a letter, so "n" is typed as N without Shift.
            const QKeySequence typed(answer.mid(4));
            // Keys go to the child that has the focus, as real typing would, or to the box when
            // none has it.
            QWidget *focus = box->focusWidget();
            QTest::keyClick(focus ? focus : box, typed[0].key(), typed[0].keyboardModifiers());
            // A key that answers nothing leaves the box open: close it, so the test goes on.
            if (box->isVisible())
                CloseFromTitleBar(box);
        } else {
            ClickButton(box, answer);
        }
    });
    QCOMPARE(MessageDlg("All keys will be deleted! Proceed?", mtConfirmation, {mbYes, mbNo}, 0),
             result);
    QCOMPARE(shown, QString("All keys will be deleted! Proceed?"));
}

void TestVcl::messageDlgFitsItsTextAndCaption_data()
{
    // In the last column, true means that the text must stay on one line.
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("oneLine");
    QTest::newRow("a short message keeps to one line")
        << "All keys will be deleted! Proceed?" << int(mtConfirmation) << true;
    // Four times 55 characters, too long for one line within the 640 pixel limit checked below.
    QTest::newRow("a long message wraps")
        << QString("This will set the font for ALL existing keys! Proceed? ").repeated(4)
        << int(mtConfirmation) << false;
    // Here the caption, not the text, has to decide the width of the box.
    QTest::newRow("a caption wider than the message") << "Go?" << int(mtInformation) << true;
    QTest::newRow("lines of their own")
        << "cannot read layout 'x.kly':\nkey 12: width 300 is out of range 0..80" << int(mtError)
        << false;
}

void TestVcl::messageDlgFitsItsTextAndCaption()
{
    QFETCH(QString, message);
    QFETCH(int, type);
    QFETCH(bool, oneLine);
    QSize size, label, needed;
    int captionWidth = 0;
    bool fixed = false, buttonsInside = true;
    // Looked at, then answered: a check that failed in here would leave the box open.
    AnswerModal([&](QWidget *box) {
        size = box->size();
        // Equal minimum and maximum sizes leave nothing to resize.
        fixed = box->minimumSize() == box->maximumSize();
        auto *text = box->findChild<QLabel *>("Message");
        label = text->contentsRect().size();
        // Lays the text out again at the label's own width, with height to spare. If the result is
        // larger than the label, part of the message would be cut off.
        needed = text->fontMetrics()
                     .boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, message)
                     .size();
        captionWidth = QFontMetrics(QApplication::font()).horizontalAdvance(box->windowTitle());
        // Buttons the box doesn't have are skipped. Those found are mapped to the box's
        // coordinates, since their parent may be a widget inside it.
        for (const char *name : {"YesButton", "NoButton", "OKButton"}) {
            if (auto *button = box->findChild<QWidget *>(name))
                buttonsInside =
                    buttonsInside &&
                    box->rect().contains(QRect(button->mapTo(box, QPoint()), button->size()));
        }
        // Only a confirmation has a Yes button; the other boxes are answered with OK.
        ClickButton(box, box->findChild<QWidget *>("YesButton") ? "YesButton" : "OKButton");
    });
    // A braced list can't stand in a conditional expression, so both sides name their type.
    MessageDlg(message, TMsgDlgType(type),
               type == mtConfirmation ? std::initializer_list<TMsgDlgBtn>{mbYes, mbNo}
                                      : std::initializer_list<TMsgDlgBtn>{mbOK},
               0);
    QVERIFY(AllModalsAnswered());
    // Fixed: the window manager offers no resizing.
    QVERIFY(fixed);
    QVERIFY(buttonsInside);
    QVERIFY2(needed.width() <= label.width() && needed.height() <= label.height(),
             qPrintable(QStringLiteral("the text needs %1x%2, the label has %3x%4")
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(label.width())
                            .arg(label.height())));
    // One and a half line heights tell one line from two: with a height of 16 the limit is 24,
    // which one line of 16 meets and two of 32 don't. Only rows marked oneLine are held to it.
    QCOMPARE(needed.height() <= QFontMetrics(QApplication::font()).height() * 3 / 2 || !oneLine,
             true);
    // The caption shows whole beside the title bar's buttons.
    QVERIFY(size.width() > captionWidth + 48);
    // A long message wraps rather than making a box wider than a screen's half.
    QVERIFY(size.width() < 640);
}

void TestVcl::dialogBorderKeepsADesignedSize()
{
    TForm form;
    form.resize(300, 200);
    form.SetBorderStyle("bsDialog");
    auto *button = new TButton(&form);
    button->setGeometry(8, 8, 75, 25);
    button->SetModalResult(mrOk);
    // The size the form had when the border style was set is already its minimum, before it is
    // shown.
    QCOMPARE(form.minimumSize(), QSize(300, 200));
    // Taken while the form is open, to show that ShowModal neither resizes it nor loosens its
    // limits.
    QSize shownSize, shownMaximum;
    AnswerModal([&](QWidget *shown) {
        shownSize = shown->size();
        shownMaximum = shown->maximumSize();
        QTest::mouseClick(shown->findChild<TButton *>(), Qt::LeftButton);
    });
    QCOMPARE(form.ShowModal(), mrOk);
    QCOMPARE(shownSize, QSize(300, 200));
    QCOMPARE(shownMaximum, QSize(300, 200));
}

void TestVcl::exceptionAsFormBecomesActiveLeavesShowModal()
{
    // Thrown while ShowModal is making the form active. It has to reach the caller of ShowModal,
    // and the form must not stay on screen.
    Screen().OnActiveFormChange = [](TForm *) { throw Exception("cannot show"); };
    TForm form;
    QVERIFY_THROWS_EXCEPTION(Exception, form.ShowModal());
    QVERIFY(!form.isVisible());
}

void TestVcl::designingIsSetOnAnyComponentAndHeardOnce()
{
    // Notes the flag as it stands when the event arrives, so the flag must be changed before the
    // event is sent. The list is read with no event loop in between, so the event has to be
    // delivered at once.
    struct THearing : QWidget
    {
        QList<bool> Heard;
        bool event(QEvent *event) override
        {
            if (event->type() == DesigningChangeEvent())
                Heard.append(IsDesigning(this));
            return QWidget::event(event);
        }
    } component;
    QVERIFY(!IsDesigning(&component));
    SetDesigning(&component, true);
    // Setting the same value again must send nothing: three calls give two events, true then
    // false.
    SetDesigning(&component, true);
    QVERIFY(IsDesigning(&component));
    SetDesigning(&component, false);
    QCOMPARE(component.Heard, QList<bool>({true, false}));
    // The flag is no property a designer would show or a form file would store.
    QCOMPARE(component.metaObject()->indexOfProperty("csDesigning"), -1);
}

void TestVcl::panelPaintsItsControlsInZOrderBeneathWidgets()
{
    // No bevel and a white face make the bare panel's pixels known. The lines stand at x = 8, 24
    // and 28, the button covers 20 to 39 both ways, and the widget covers the bottom four rows.
    TPanel panel;
    panel.SetBevelOuterName("bvNone");
    panel.SetColor(clWhite);
    panel.resize(40, 40);
    auto *line = new TShape(&panel);
    line->GetPen().SetColor(clSilver);
    line->SetBounds(8, 0, 1, 40);
    line->SetParent(&panel);
    auto *under = new TShape(&panel);
    under->GetPen().SetColor(clSilver);
    under->SetBounds(28, 0, 1, 40);
    under->SetParent(&panel);
    auto *button = new TSpeedButton(&panel);
    button->SetBounds(20, 20, 20, 20);
    button->SetParent(&panel);
    auto *over = new TShape(&panel);
    over->GetPen().SetColor(clSilver);
    over->SetBounds(24, 0, 1, 40);
    over->SetParent(&panel);
    auto *widget = new QWidget(&panel);
    widget->setAutoFillBackground(true);
    widget->setPalette(QPalette(Qt::black));
    widget->setGeometry(0, 36, 40, 4);
    // grab() paints the panel into an image without its having to be shown.
    const QImage image = panel.grab().toImage();
    QCOMPARE(QColor(image.pixel(8, 5)), QColor(192, 192, 192));
    // One pixel to the right of the line, so its width of 1 must not spill over.
    QCOMPARE(QColor(image.pixel(9, 5)), QColor(Qt::white));
    // Later controls lie on top: the button covers the line placed before it and lies under
    // the one placed after it; a child widget covers them all.
    QCOMPARE(QColor(image.pixel(28, 5)), QColor(192, 192, 192));
    // Down at y = 30 the button hides the line at 28, which still shows at y = 5 above the button.
    QVERIFY(QColor(image.pixel(28, 30)) != QColor(192, 192, 192));
    QCOMPARE(QColor(image.pixel(24, 30)), QColor(192, 192, 192));
    QCOMPARE(QColor(image.pixel(24, 38)), QColor(Qt::black));
    // Deleting a control must also take it off the panel, or the next painting would reach for a
    // dead object.
    delete line;
    QCOMPARE(QColor(panel.grab().toImage().pixel(8, 5)), QColor(Qt::white));
}

void TestVcl::panelKeepsOrderOfControls()
{
    TPanel panel;
    auto *shape = new TShape(&panel);
    QCOMPARE(panel.GetControlCount(), 0); // owned, not yet placed
    shape->SetParent(&panel);
    // A plain widget counts from its construction with the panel as parent; the shapes and speed
    // buttons count only after SetParent.
    auto *widget = new QWidget(&panel);
    auto *button = new TSpeedButton(&panel);
    button->SetParent(&panel);
    auto *second = new TShape(&panel);
    second->SetParent(&panel);
    QCOMPARE(panel.GetControlCount(), 4);
    QCOMPARE(panel.GetControl(0), shape);
    QCOMPARE(panel.GetControl(1), widget);
    QCOMPARE(panel.GetControl(2), button);
    QCOMPARE(panel.GetControl(3), second);
    // Takes the button off the panel without deleting it, so it can be placed again further down.
    button->SetParent(nullptr);
    QCOMPARE(panel.GetControlCount(), 3);
    QCOMPARE(panel.GetControl(2), second);
    delete widget;
    delete shape;
    QCOMPARE(panel.GetControlCount(), 1);
    QCOMPARE(panel.GetControl(0), second);
    // Placed again, it goes on top.
    button->SetParent(&panel);
    QCOMPARE(panel.GetControl(1), button);

    // Many taken out here and there, by every road, and more placed after: the rest keep their
    // order, with the new ones last.
    QList<QObject *> expected{second, button};
    QList<QObject *> doomed;
    // Every third control is a line, the rest speed buttons, and every fourth is doomed. As 3 and
    // 4 share no factor, the 50 doomed include both kinds; 150 stay, which with the two already
    // there makes 152.
    for (int i = 0; i < 200; ++i) {
        QObject *control;
        if (i % 3 == 0) {
            auto *line = new TShape(&panel);
            line->SetParent(&panel);
            control = line;
        } else {
            auto *speedButton = new TSpeedButton(&panel);
            speedButton->SetParent(&panel);
            control = speedButton;
        }
        (i % 4 == 1 ? doomed : expected).append(control);
    }
    // Lines at odd places are taken out by SetParent(nullptr), lines at even places and all speed
    // buttons by deletion, so both ways out are mixed.
    for (int i = 0; i < doomed.size(); ++i) {
        if (auto *line = qobject_cast<TShape *>(doomed[i]))
            i % 2 ? line->SetParent(nullptr) : delete line;
        else
            delete doomed[i];
    }
    QCOMPARE(panel.GetControlCount(), expected.size());
    auto *last = new TSpeedButton(&panel);
    last->SetParent(&panel);
    expected.append(last);
    // Looked up by index, so the removals may leave no gaps.
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(panel.GetControl(i), expected[i]);
    // A control placed again goes last, once.
    second->SetParent(nullptr);
    second->SetParent(&panel);
    // `second` was at the front of the list, so its old place is the one to drop.
    expected.removeFirst();
    expected.append(second);
    QCOMPARE(panel.GetControlCount(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(panel.GetControl(i), expected[i]);
}

void TestVcl::alignedPanelsDock()
{
    TForm form;
    auto *top = new TPanel(&form);
    // Only the height of 40 matters here: docking to the top replaces the width of 10 with the
    // form's 600. For the right-hand panel it is the width of 80 that is kept.
    top->resize(10, 40);
    top->SetAlignName("alTop");
    auto *client = new TPanel(&form);
    client->SetAlignName("alClient");
    auto *right = new TPanel(top);
    right->resize(80, 10);
    right->SetBevelOuterName("bvNone");
    right->SetAlignName("alRight");
    form.resize(600, 300);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(top->geometry(), QRect(0, 0, 600, 40));
    // The client panel takes what the top one leaves: 300 - 40 = 260.
    QCOMPARE(client->geometry(), QRect(0, 40, 600, 260));
    // Inside a bevelled panel the docked child keeps clear of the bevel.
    QCOMPARE(right->geometry(), QRect(600 - 1 - 80, 1, 80, 38));
}

void TestVcl::radioGroupClickFollowsItemIndex()
{
    TRadioGroup group;
    group.SetColumns(2);
    group.SetItems({"Normal", "Shift", "Caps Lock"});
    QList<int> clicks;
    // Reads the index inside the handler, so it has to be updated before OnClick is called.
    group.OnClick = [&](QObject *) { clicks << group.GetItemIndex(); };
    group.show();
    // Setting the index from code raises OnClick just as a mouse click does.
    group.SetItemIndex(2);
    QTest::mouseClick(group.GetButton(1), Qt::LeftButton);
    group.SetItemIndex(1); // no change, no click
    QCOMPARE(clicks, QList<int>({2, 1}));
    QVERIFY(group.GetButton(1)->isChecked());
}

void TestVcl::fileDialogShowsWindowsDriveAsHome()
{
    TOpenDialog dialog;
    dialog.InitialDir = "c:\\";
    dialog.Filter = "Keyboard Layout (*.kly)|*.kly";
    // A Windows drive root stands for the home directory when the dialog opens, but the property
    // itself keeps the text it was given.
    QCOMPARE(dialog.EffectiveInitialDir(), QDir::homePath());
    QCOMPARE(dialog.InitialDir, QString("c:\\"));
    // The filter holds a label and a pattern separated by a bar. The label already carries the
    // pattern in brackets, which is the form Qt's name filters take.
    QCOMPARE(dialog.NameFilters(), QStringList({"Keyboard Layout (*.kly)"}));
    dialog.InitialDir = QDir::tempPath();
    QCOMPARE(dialog.EffectiveInitialDir(), QDir::tempPath());
}

OVOLAN_TEST_MAIN(TestVcl)
#include "tst_vcl.moc"
