/*
 * Checks the layout form from construction to closing: its designed properties, the dialogs and
 * actions it owns, what it paints on the panel, and the link between each key and its button.
 * Tests of plain settings build a TLayoutForm without showing it, while tests of geometry, focus,
 * painting or clicks open it through OpenLayout() or ShowModal(). Data-driven tests often use the
 * row's name as the object name to look up, so renaming a component means renaming its row. Modal
 * answers are queued before the action that opens the window, and cleanup() reports those left
 * over.
 */
#include "LayoutTestKit.h"
#include "ModalHelper.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTemporaryDir>
#include <QTest>

// The layout window as it opens and closes: its form, its grid, one button per key.
class TestLayoutWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void windowSettings();
    void components_data();
    void components();
    void actions_data();
    void actions();
    void popupMenuItemsInOrder();
    void fileDialogs_data();
    void fileDialogs();
    void fileDialogsStartWhereTheLastLayoutWas();
    void fontDialogAndKeyFont();
    void arrowGlyphs_data();
    void arrowGlyphs();
    void tabOrder();

    void gridLinesThenKeyButtons();
    void emptyCollectionShowsGridAlone();
    void keysOfOneFontShareIt();
    void keyButtonsShowTheKeysColours();
    void moreKeySettingsAreOneUndoStep();
    void captionsFitTheirButtons_data();
    void captionsFitTheirButtons();
    void closingLeavesNoKeyWithAButton_data();
    void closingLeavesNoKeyWithAButton();
    void assistiveToolsHearWhatEachButtonDoes_data();
    void assistiveToolsHearWhatEachButtonDoes();
};

void TestLayoutWindow::cleanup()
{
    // Answers left over from a failed test must not answer the next test's windows.
    const bool answered = AllModalsAnswered();
    ClearPendingModals();
    Application()->ClearExceptionMessages();
    // Checked last because a failing QVERIFY2 returns from the function, and the clearing above
    // has to happen either way.
    QVERIFY2(answered, "a window the test answers did not open");
}

void TestLayoutWindow::windowSettings()
{
    TKeyCollection keys;
    // The form is not shown here, so these values must already hold once the constructor has run.
    TLayoutForm form(nullptr, &keys);
    QCOMPARE(form.objectName(), QString("LayoutForm"));
    QCOMPARE(form.GetCaption(), QString("Keyboard Layout Editor"));
    QCOMPARE(form.pos(), QPoint(305, 195));
    // The client area of a 639x387 window with a sizeable frame.
    QCOMPARE(form.size(), QSize(631, 360));
    QCOMPARE(form.GetBorderStyle(), QString("bsSizeable"));
    // Qt fixes a window's size by making its minimum and maximum equal; a difference means the
    // user can still resize it.
    QVERIFY(form.minimumSize() != form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.GetColor(), clBtnFace);
    QCOMPARE(form.GetFont().GetName(), QString("MS Sans Serif"));
    QCOMPARE(form.GetFont().GetHeight(), -11);
    QCOMPARE(form.GetFont().GetColor(), clWindowText);
    QCOMPARE(form.GetFont().GetCharset(), DEFAULT_CHARSET);
    QCOMPARE(form.GetFont().GetStyle(), TFontStyles(0));
}

void TestLayoutWindow::components_data()
{
    // Each row is named after the component's object name, which components() passes to
    // findChild(). Places are relative to the parent named in the row, not to the form.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QVariantMap>("settings");

    // With an empty map the settings loop in components() does not run, so such a row checks
    // class, parent, place, caption and action alone.
    const QVariantMap none;
    // Places as the window shows them at its designed size; TopPanel's two bevels keep RightPanel
    // two pixels inside it.
    QTest::newRow("TopPanel") << "TPanel"
                              << "LayoutForm" << QRect(0, 0, 631, 40) << ""
                              << ""
                              << QVariantMap{{"Align", "alTop"},
                                             {"BevelInner", "bvRaised"},
                                             {"BevelOuter", "bvLowered"},
                                             {"Color", "clBtnFace"}};
    // Fills what TopPanel leaves of the form: 360 - 40 = 320 pixels high, starting at 40.
    QTest::newRow("LayoutPanel") << "TPanel"
                                 << "LayoutForm" << QRect(0, 40, 631, 320) << ""
                                 << ""
                                 << QVariantMap{{"Align", "alClient"},
                                                {"BevelInner", "bvNone"},
                                                {"BevelOuter", "bvNone"},
                                                {"Color", "clWhite"}};
    QTest::newRow("NewKeyBtn") << "TButton"
                               << "TopPanel" << QRect(8, 8, 75, 24) << "&New Key"
                               << "NewKeyAction" << none;
    QTest::newRow("LoadLayoutBtn") << "TButton"
                                   << "TopPanel" << QRect(88, 8, 75, 24) << "&Load Layout"
                                   << "LoadLayoutAction" << none;
    QTest::newRow("SaveLayoutBtn") << "TButton"
                                   << "TopPanel" << QRect(168, 8, 75, 24) << "&Save Layout"
                                   << "SaveLayoutAction" << none;
    QTest::newRow("ClearBtn") << "TButton"
                              << "TopPanel" << QRect(248, 8, 75, 24) << "&Clear All"
                              << "ClearAllBtn" << none;
    QTest::newRow("KeyFontBtn") << "TButton"
                                << "TopPanel" << QRect(328, 8, 75, 24) << "Set Key &Font"
                                << "SetFontAction" << none;
    QTest::newRow("ShiftLeftBtn") << "TSpeedButton"
                                  << "TopPanel" << QRect(414, 12, 18, 18) << ""
                                  << "ShiftLeftAction" << none;
    QTest::newRow("ShiftUpBtn") << "TSpeedButton"
                                << "TopPanel" << QRect(432, 2, 18, 18) << ""
                                << "ShiftUpAction" << none;
    QTest::newRow("ShiftDownBtn") << "TSpeedButton"
                                  << "TopPanel" << QRect(432, 20, 18, 18) << ""
                                  << "ShiftDownAction" << none;
    QTest::newRow("ShiftRightBtn") << "TSpeedButton"
                                   << "TopPanel" << QRect(450, 12, 18, 18) << ""
                                   << "ShiftRightAction" << none;
    // Its right edge is 549 + 80 = 629, two pixels short of the form's 631, and its height is 40 -
    // 2 * 2 = 36. A change in TopPanel's bevels would move it.
    QTest::newRow("RightPanel") << "TPanel"
                                << "TopPanel" << QRect(549, 2, 80, 36) << ""
                                << ""
                                << QVariantMap{{"Align", "alRight"},
                                               {"BevelInner", "bvNone"},
                                               {"BevelOuter", "bvNone"}};
    // Bound to no action, so the expected action name is empty: the button closes the window
    // through its ModalResult.
    QTest::newRow("CloseBtn") << "TButton"
                              << "RightPanel" << QRect(0, 6, 75, 25) << "&Close"
                              << "" << QVariantMap{{"ModalResult", mrOk}};
}

void TestLayoutWindow::components()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(QString, action);
    QFETCH(QVariantMap, settings);

    TKeyCollection keys;
    auto form = OpenLayout(keys);
    QObject *component = form->findChild<QObject *>(QTest::currentDataTag());
    QVERIFY(component);
    // Compares the exact class name, so a subclass fails here even though the casts below would
    // accept it.
    QCOMPARE(component->metaObject()->className(), kind.toLatin1());
    // Speed buttons have no window: their place is on the panel that draws them.
    auto *widget = qobject_cast<QWidget *>(component);
    auto *speedButton = qobject_cast<TSpeedButton *>(component);
    QVERIFY(widget || speedButton);
    QCOMPARE(widget ? widget->parentWidget()->objectName() : speedButton->GetParent()->objectName(),
             parent);
    QCOMPARE(widget ? widget->geometry() : speedButton->GetBoundsRect(), place);
    // Read by name through Qt's property system. A name the component does not have gives an
    // invalid QVariant, so a misspelt or dropped property fails the comparison instead of passing
    // unnoticed.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        QCOMPARE(component->property(it.key().toLatin1()), it.value());

    // Stays null for the panels, which matches the empty action name in their rows.
    TAction *bound = nullptr;
    if (auto *button = qobject_cast<TButton *>(widget)) {
        QCOMPARE(button->GetCaption(), caption);
        bound = button->GetAction();
    } else if (speedButton) {
        QCOMPARE(speedButton->GetCaption(), caption);
        bound = speedButton->GetAction();
    }
    QCOMPARE(bound ? bound->objectName() : QString(), action);
}

void TestLayoutWindow::actions_data()
{
    // Rows are named after the action's object name. ClearAllBtn is such a name too, although it
    // reads like a button; the button that uses it is ClearBtn.
    QTest::addColumn<QString>("caption");
    QTest::newRow("NewKeyAction") << "&New Key";
    QTest::newRow("DeleteKeyAction") << "&Delete Key";
    QTest::newRow("PropertiesAction") << "&Properties";
    QTest::newRow("SaveLayoutAction") << "&Save Layout";
    QTest::newRow("LoadLayoutAction") << "&Load Layout";
    QTest::newRow("ClearAllBtn") << "&Clear All";
    QTest::newRow("ShiftUpAction") << "";
    QTest::newRow("ShiftDownAction") << "";
    QTest::newRow("ShiftLeftAction") << "";
    QTest::newRow("ShiftRightAction") << "";
    QTest::newRow("SetFontAction") << "Set Key &Font";
}

void TestLayoutWindow::actions()
{
    QFETCH(QString, caption);
    TKeyCollection keys;
    TLayoutForm form(nullptr, &keys);
    TAction *action = nullptr;
    for (TAction *candidate : form.ActionList->GetActions()) {
        if (candidate->objectName() == QLatin1String(QTest::currentDataTag()))
            action = candidate;
    }
    QVERIFY(action);
    // The same number as there are rows in actions_data(). An action added to the form therefore
    // fails here until this count is raised, and it needs a row of its own to be checked.
    QCOMPARE(form.ActionList->GetActions().size(), 11);
    QCOMPARE(action->GetCaption(), caption);
    // The letter after & in a caption is a mnemonic, not a shortcut; the shortcut itself must be
    // empty.
    QVERIFY(action->shortcut().isEmpty());
    QVERIFY(action->OnExecute);
}

void TestLayoutWindow::popupMenuItemsInOrder()
{
    TKeyCollection keys;
    TLayoutForm form(nullptr, &keys);
    QCOMPARE(form.PopupMenu->objectName(), QString("PopupMenu"));
    QCOMPARE(form.PopupMenu->GetItemCount(), 2);
    QCOMPARE(form.PopupMenu->GetItem(0), form.DeleteKey1);
    QCOMPARE(form.DeleteKey1->objectName(), QString("DeleteKey1"));
    QCOMPARE(form.DeleteKey1->GetAction(), form.DeleteKeyAction);
    // The item shows the caption of the action it is bound to, the one actions_data() lists.
    QCOMPARE(form.DeleteKey1->text(), QString("&Delete Key"));
    QCOMPARE(form.PopupMenu->GetItem(1), form.Properties1);
    QCOMPARE(form.Properties1->objectName(), QString("Properties1"));
    QCOMPARE(form.Properties1->GetAction(), form.PropertiesAction);
}

void TestLayoutWindow::fileDialogs_data()
{
    QTest::addColumn<QString>("title");
    // The flags travel as a plain unsigned number, the column's type, hence the casts. The two
    // rows differ in one flag each: saving asks before overwriting, loading demands that the file
    // exists.
    QTest::addColumn<unsigned>("options");
    QTest::newRow("SaveDialog") << "Save Keyboard Layout"
                                << unsigned(ofOverwritePrompt | ofHideReadOnly | ofPathMustExist |
                                            ofEnableSizing);
    QTest::newRow("OpenDialog") << "Load Keyboard Layout"
                                << unsigned(ofHideReadOnly | ofPathMustExist | ofFileMustExist |
                                            ofEnableSizing);
}

void TestLayoutWindow::fileDialogs()
{
    QFETCH(QString, title);
    QFETCH(unsigned, options);
    TKeyCollection keys;
    TLayoutForm form(nullptr, &keys);
    // Both dialogs are found through the type TOpenDialog, so the save dialog must derive from it
    // for its row to pass.
    auto *dialog = form.findChild<TOpenDialog *>(QTest::currentDataTag());
    QVERIFY(dialog);
    QCOMPARE(dialog->Title, title);
    QCOMPARE(dialog->DefaultExt, QString("kly"));
    // The stored folder stays as designed, while the folder the dialog really starts in falls back
    // to the home directory.
    QCOMPARE(dialog->InitialDir, QString("c:\\"));
    QCOMPARE(dialog->EffectiveInitialDir(), QDir::homePath());
    QCOMPARE(dialog->Filter, QString("Keyboard Layout (*.kly)|*.kly"));
    // The filter is a label and a pattern parted by '|'. Qt's name filter keeps the label alone,
    // as that already has the pattern in brackets.
    QCOMPARE(dialog->NameFilters(), QStringList{"Keyboard Layout (*.kly)"});
    QCOMPARE(dialog->Options, options);
    QCOMPARE(dialog == form.SaveDialog, title.startsWith("Save"));
}

// Load and Save Layout start in the folder of the layout last loaded or saved in this run, else
// in the form's folder, else at home. Nothing before this test loads or saves a layout.
void TestLayoutWindow::fileDialogsStartWhereTheLastLayoutWas()
{
    QTemporaryDir formDir, layoutDir;
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "A"});
    // Opens a new form for every call, clicks the given button and returns the folder its file
    // dialog starts in. As no form outlives a call, a folder remembered from one call to the next
    // must be kept outside the form. The button is passed as a pointer to member because the form
    // does not exist until the call.
    auto startsIn = [&](const QString &formFile, TButton *TLayoutForm::*button) {
        auto form = OpenLayout(keys);
        form->FormFileName = formFile;
        QString folder;
        AnswerModal([&folder](QWidget *window) {
            auto *dialog = qobject_cast<QFileDialog *>(window);
            QVERIFY(dialog);
            // Read while the dialog is still open; the folder is handed out by reference because
            // the click below returns no value. Rejecting leaves nothing loaded or saved.
            folder = dialog->directory().absolutePath();
            dialog->reject();
        });
        QTest::mouseClick((*form).*button, Qt::LeftButton);
        return folder;
    };
    const QString formFile = formDir.filePath("form.json");
    // These three calls also show that a cancelled dialog does not count as a load or save: the
    // first ends at home, yet the next still starts in the form's folder.
    QCOMPARE(startsIn(QString(), &TLayoutForm::LoadLayoutBtn), QDir::homePath());
    QCOMPARE(startsIn(formFile, &TLayoutForm::LoadLayoutBtn), formDir.path());
    QCOMPARE(startsIn(formFile, &TLayoutForm::SaveLayoutBtn), formDir.path());

    {
        // A real save through the form, which moves the remembered folder. The block closes this
        // window before the next one opens.
        auto form = OpenLayout(keys);
        AnswerFileDialog(layoutDir.filePath("saved.kly"));
        QTest::mouseClick(form->SaveLayoutBtn, Qt::LeftButton);
        QVERIFY(QFile::exists(layoutDir.filePath("saved.kly")));
    }
    // Another window of the same run, over another form, starts where that layout went.
    QCOMPARE(startsIn(formFile, &TLayoutForm::LoadLayoutBtn), layoutDir.path());
    // With no form file the fallback would be home, so this shows that the remembered folder comes
    // before both fallbacks, and that Save uses the same one as Load.
    QCOMPARE(startsIn(QString(), &TLayoutForm::SaveLayoutBtn), layoutDir.path());

    // A layout loaded from elsewhere moves the start there.
    QTemporaryDir otherDir;
    // Written by the collection itself, without the form. The step that moves the folder is then
    // the load through the window below.
    keys.SaveToFile(otherDir.filePath("other.kly"));
    {
        auto form = OpenLayout(keys);
        AnswerFileDialog(otherDir.filePath("other.kly"));
        QTest::mouseClick(form->LoadLayoutBtn, Qt::LeftButton);
    }
    // The folder was set by a load and is read through the Save button, so both buttons share one
    // memory.
    QCOMPARE(startsIn(formFile, &TLayoutForm::SaveLayoutBtn), otherDir.path());
    QVERIFY(AllModalsAnswered());
}

void TestLayoutWindow::fontDialogAndKeyFont()
{
    TKeyCollection keys;
    TLayoutForm form(nullptr, &keys);
    const TFont &font = form.FontDialog->GetFont();
    QCOMPARE(form.FontDialog->objectName(), QString("FontDialog"));
    QCOMPARE(font.GetName(), QString("MS Sans Serif"));
    QCOMPARE(font.GetHeight(), -11);
    QCOMPARE(font.GetColor(), clWindowText);
    QCOMPARE(font.GetCharset(), DEFAULT_CHARSET);
    QCOMPARE(font.GetStyle(), TFontStyles(0));
    QCOMPARE(form.FontDialog->Options, TFontDialogOptions(fdEffects | fdForceFontExist));
    QCOMPARE(form.FontDialog->MinFontSize, 0);
    QCOMPARE(form.FontDialog->MaxFontSize, 0);
    // New keys start with a copy of it, not a share.
    QVERIFY(form.GetKeyFont() == font);
    // Different addresses mean a later choice in the dialog cannot change the font of new keys
    // until the form takes it over.
    QVERIFY(&form.GetKeyFont() != &font);
}

void TestLayoutWindow::arrowGlyphs_data()
{
    // A unit vector in screen coordinates, where y grows downwards: up is (0, -1).
    QTest::addColumn<QPoint>("direction");
    QTest::newRow("ShiftLeftBtn") << QPoint(-1, 0);
    QTest::newRow("ShiftUpBtn") << QPoint(0, -1);
    QTest::newRow("ShiftDownBtn") << QPoint(0, 1);
    QTest::newRow("ShiftRightBtn") << QPoint(1, 0);
}

void TestLayoutWindow::arrowGlyphs()
{
    QFETCH(QPoint, direction);
    TKeyCollection keys;
    TLayoutForm form(nullptr, &keys);
    auto *button = form.findChild<TSpeedButton *>(QTest::currentDataTag());
    QVERIFY(button);
    const QImage glyph = button->GetGlyph();
    QCOMPARE(glyph.size(), QSize(10, 10));
    // The image is indexed with a table of 16 colours, although the loop below accepts just black
    // and white pixels.
    QCOMPARE(glyph.colorCount(), 16);
    QCOMPARE(glyph.pixelColor(0, 9), QColor(Qt::white));
    QVERIFY(!button->GetGlyphIcon().isNull());

    // Every pixel is black or white, and the arrow's head, its heavier end, lies in the half of
    // the glyph towards which the button shifts the keys.
    int ahead = 0;
    int behind = 0;
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            const QColor c = glyph.pixelColor(x, y);
            QVERIFY(c == QColor(Qt::black) || c == QColor(Qt::white));
            if (c != QColor(Qt::black))
                continue;
            // Twice the distance from the glyph's middle line, signed along the direction.
            const int along =
                direction.x() != 0 ? (2 * x - 9) * direction.x() : (2 * y - 9) * direction.y();
            // For ShiftLeftBtn, x = 2 gives (4 - 9) * -1 = 5 and counts as ahead, while x = 7
            // gives (14 - 9) * -1 = -5 and counts as behind. 2 * x - 9 is odd and so cannot be
            // zero: the middle falls between pixels 4 and 5, and each black pixel belongs to
            // exactly one half.
            ++(along > 0 ? ahead : behind);
        }
    }
    QVERIFY2(ahead > behind,
             qPrintable(QString("%1 black pixels ahead, %2 behind").arg(ahead).arg(behind)));
}

void TestLayoutWindow::tabOrder()
{
    TKeyCollection keys;
    auto form = OpenLayout(keys);
    QStringList order;
    QWidget *w = form->NewKeyBtn;
    // The focus chain is a ring, so the walk ends when it is back at its start. Testing at the end
    // lets the first button be recorded before the comparison with itself stops the loop.
    do {
        // The chain also holds widgets that Tab skips, such as panels and hidden ones; they are
        // passed over.
        if (w->focusPolicy() & Qt::TabFocus && w->isVisible())
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->NewKeyBtn);
    // Tab does not follow the places on the toolbar: Save comes before Load although it stands to
    // the right of it, and Close comes before Clear All. The speed buttons have no window and so
    // cannot be in the chain.
    QCOMPARE(order, (QStringList{"NewKeyBtn", "SaveLayoutBtn", "LoadLayoutBtn", "CloseBtn",
                                 "ClearBtn", "KeyFontBtn"}));
}

void TestLayoutWindow::gridLinesThenKeyButtons()
{
    TKeyCollection keys;
    AddKey(keys, {10, 2, 8, 8, "A"});
    AddKey(keys, {0, 0, 20, 8, "Space"});
    auto form = OpenLayout(keys);
    const TPanel *panel = form->LayoutPanel;
    // 439 lines, of which 251 are vertical and 188 horizontal, plus one button for each of the two
    // keys.
    QCOMPARE(panel->GetControlCount(), 439 + 2);
    for (int i = 0; i < 439; ++i) {
        auto *line = qobject_cast<TShape *>(panel->GetControl(i));
        QVERIFY2(line, qPrintable(QString("control %1 is no line").arg(i)));
        // Lines stand 8 pixels, or two units, apart. Index 250 is the last vertical one at x =
        // 2000, index 251 the first horizontal one at y = 0, and index 438 the last at y = 8 * 187
        // = 1496. The buttons follow from index 439, and that order puts them on top.
        const QRect expected =
            i < 251 ? QRect(8 * i, 0, 1, 1500) : QRect(0, 8 * (i - 251), 2000, 1);
        QCOMPARE(line->GetBoundsRect(), expected);
        // Freed with the panel, through the plain object that holds its lines.
        QCOMPARE(line->parent()->parent(), panel);
        QCOMPARE(line->GetParent(), panel);
        QCOMPARE(line->GetShape(), stRectangle);
        QCOMPARE(line->GetPen().GetStyle(), psSolid);
        QCOMPARE(line->GetPen().GetColor(), clSilver);
    }
    QCOMPARE(ColorToQColor(clSilver), QColor(192, 192, 192));
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
    QCOMPARE(KeyButtons(*form).at(0)->GetPopupMenu(), form->PopupMenu);
    // Buttons, like lines, hang below a holder object and not directly below the panel.
    QCOMPARE(KeyButtons(*form).at(1)->parent()->parent(), panel);
    // Qt walks a widget's own objects on every repaint: the panel's are its widgets alone.
    QVERIFY(panel->findChildren<TGraphicControl *>(Qt::FindDirectChildrenOnly).isEmpty());

    // The buttons are drawn over the lines: a grid pixel under a button shows the button.
    const QImage shot = form->LayoutPanel->grab().toImage();
    // x = 16 is on the third vertical line, and y = 300 is no multiple of 8, so no horizontal line
    // is involved. x = 1 lies between lines and shows the white panel. The key at (10, 2) covers
    // pixels 40 to 71 by 8 to 39, so (48, 12) is a line pixel hidden by its button.
    QCOMPARE(shot.pixelColor(16, 300), QColor(192, 192, 192));
    QCOMPARE(shot.pixelColor(1, 300), QColor(Qt::white));
    QVERIFY(shot.pixelColor(48, 12) != QColor(192, 192, 192));
}

void TestLayoutWindow::emptyCollectionShowsGridAlone()
{
    TKeyCollection keys;
    auto form = OpenLayout(keys);
    // The lines do not depend on the keys: the same 439 stand here as with two keys on the panel.
    QCOMPARE(form->LayoutPanel->GetControlCount(), 439);
    QVERIFY(KeyButtons(*form).isEmpty());
    QCOMPARE(ButtonsMismatch(*form, keys), QString());
}

void TestLayoutWindow::captionsFitTheirButtons_data()
{
    QTest::addColumn<QString>("caption");
    // At 4 pixels a unit, a width of 8 makes a button 32 pixels wide and a width of 16 one of 64.
    QTest::addColumn<int>("width"); // units
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("shown"); // "as set", "smaller" or "elided"
    QTest::newRow("a letter") << "A" << 8 << 12 << "as set";
    QTest::newRow("Backspace at 12 points") << "Backspace" << 16 << 12 << "smaller";
    QTest::newRow("Caps Lock at 12 points") << "Caps Lock" << 14 << 12 << "smaller";
    QTest::newRow("two lines, the longer one fitted") << "Caps\nLock" << 8 << 12 << "smaller";
    QTest::newRow("too long even at the least size") << "Backspace" << 6 << 12 << "elided";
    QTest::newRow("a word that fits") << "Esc" << 8 << 8 << "as set";
}

// As the run-time keyboard does, a caption too wide for its button shrinks, down to a size that
// still reads, and only then is elided; the key's font stays as it is.
void TestLayoutWindow::captionsFitTheirButtons()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(int, points);
    QFETCH(QString, shown);
    TKeyCollection keys;
    TKey *key = AddKey(keys, {8, 8, width, 8, caption});
    // Set before the form opens, so the button is created with this font and needs no
    // UpdateControl().
    key->Font.SetName("DejaVu Sans");
    key->Font.SetSize(points);
    TFont keyFont;
    // A copy to compare with at the end: fitting the caption must not write the smaller size back
    // into the key.
    keyFont.Assign(key->Font);
    auto form = OpenLayout(keys);
    const TKeyControl *button = key->Control;
    const QFont buttonFont = button->GetFont();

    QStyleOptionToolButton option;
    // The option holds the text and font that will really be painted. They may differ from the
    // button's own caption and font, which is how fitting leaves the button's font alone.
    button->InitStyleOption(option);
    const int frame = form->LayoutPanel->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The frame and one more pixel are kept free on both sides. With a frame of 2, for example, a
    // 32 pixel button has 32 - 2 * 3 = 26 pixels for its caption.
    const qreal room = button->GetWidth() - 2 * (frame + 1);
    const QFontMetricsF metrics(option.font);
    for (const QString &line : option.text.split('\n'))
        QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
    // QFontInfo gives the size in pixels whether the font was set in points or in pixels, so the
    // two fonts can be compared.
    const int pixels = QFontInfo(option.font).pixelSize();
    QVERIFY2(pixels >= 6, qPrintable(QString::number(pixels)));
    if (shown == "as set") {
        QCOMPARE(option.text, caption);
        QCOMPARE(option.font, buttonFont);
    } else if (shown == "smaller") {
        QCOMPARE(option.text, caption);
        QVERIFY(pixels < QFontInfo(buttonFont).pixelSize());
    } else {
        // U+2026 is the ellipsis that marks a shortened caption.
        QVERIFY2(option.text.endsWith(QChar(0x2026)), qPrintable(option.text));
        // Eliding is the last resort: it may happen only once the font has reached the least size
        // of 6 pixels.
        QCOMPARE(pixels, 6);
    }
    QVERIFY(key->Font == keyFont);
    QCOMPARE(button->GetFont(), buttonFont);

    // On the screen, the caption's ink keeps off the columns along the button's frame, which a
    // caption cut by the button's edges fills.
    const QRect bounds = button->GetBoundsRect();
    // Only the button's rectangle is grabbed, so column 0 of the image is the button's left edge.
    const QImage image = form->LayoutPanel->grab(bounds).toImage();
    // The pixel just inside the frame's corner stands for the bare face, against which ink is
    // judged.
    const QColor face = image.pixelColor(frame + 1, frame + 1);
    // True when some pixel of the column is more than 96 grey levels darker than the face. Rows
    // along the top and bottom frame are left out, because the frame's own dark lines would count
    // as ink.
    auto inked = [&](int x) {
        for (int y = frame + 1; y < image.height() - frame - 1; ++y)
            if (qGray(image.pixel(x, y)) < qGray(face.rgb()) - 96)
                return true;
        return false;
    };
    // The outermost columns inside the frame, left and right; for a frame of 2 and a width of 32
    // these are columns 2 and 29.
    for (int x : {frame, image.width() - frame - 1})
        QVERIFY2(!inked(x), qPrintable(QStringLiteral("ink at column %1").arg(x)));
}

void TestLayoutWindow::keysOfOneFontShareIt()
{
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "Q"});
    AddKey(keys, {8, 0, 8, 8, "W"});
    // The third key gets another family before the form opens, so it must end up with a font apart
    // from the other two.
    AddKey(keys, {16, 0, 8, 8, "E"})->Font.SetName("DejaVu Serif");
    auto form = OpenLayout(keys);
    const QList<TKeyControl *> buttons = KeyButtons(*form);
    QCOMPARE(buttons.size(), 3);
    // Equal fonts are one font, however many keys show it; a new key in that font joins them.
    QVERIFY(buttons.at(0)->GetFont().isCopyOf(buttons.at(1)->GetFont()));
    QCOMPARE(buttons.at(2)->GetFont().family(), QString("DejaVu Serif"));
    QVERIFY(!buttons.at(2)->GetFont().isCopyOf(buttons.at(0)->GetFont()));
    // Needed for the next check: New Key uses the form's key font, so the new button can share
    // with Q only if that font equals Q's.
    QVERIFY(keys.GetItem(0)->Font == form->GetKeyFont());
    QTest::mouseClick(form->NewKeyBtn, Qt::LeftButton);
    QCOMPARE(keys.GetCount(), 4);
    QVERIFY(keys.GetItem(3)->Control->GetFont().isCopyOf(buttons.at(0)->GetFont()));

    // A key given a font of its own takes only its own button along.
    TKey *w = keys.GetItem(1);
    w->Font.SetStyle(fsBold);
    // Changing the key's font does not reach its button by itself; UpdateControl() carries it
    // over.
    w->UpdateControl();
    QVERIFY(buttons.at(1)->GetFont().bold());
    QVERIFY(!buttons.at(0)->GetFont().bold());
    QVERIFY(!buttons.at(2)->GetFont().bold());
    // W's new font differs in weight alone, so its family must still be the one it had in common
    // with Q.
    QCOMPARE(buttons.at(0)->GetFont().family(), buttons.at(1)->GetFont().family());
}

namespace {

// Whether `a` and `b` differ by at most `tolerance` in each channel.
bool Near(const QColor &a, const QColor &b, int tolerance = 12)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A style shades a button's face, lighter or darker, but keeps its hue.
bool SameHue(const QColor &shaded, const QColor &face)
{
    // The saturation test is needed because Qt gives greys the hue -1. The red face used below has
    // hue 6, just 7 away from that, so a grey face would otherwise pass as the same hue.
    return shaded.hsvSaturationF() > 0.3 && std::abs(shaded.hsvHue() - face.hsvHue()) <= 8;
}

// Counts the pixels of the area within 40 of the color in each channel, wide enough to include
// blended edges of letters. QRect's right() and bottom() are the last pixels inside, hence <= in
// both loops.
int PixelsNear(const QImage &image, const QRect &area, const QColor &color)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += Near(image.pixelColor(x, y), color, 40);
    return count;
}

} // namespace

void TestLayoutWindow::keyButtonsShowTheKeysColours()
{
    TKeyCollection keys;
    // Two keys with the same caption, size and text height. The second keeps the default colours
    // and serves as the comparison, so a difference between them comes from the colours set on the
    // first.
    TKey *coloured = AddKey(keys, {0, 0, 16, 16, "W"});
    coloured->Color = StringToColor(QStringLiteral("#c03020"));
    coloured->Font.SetColor(StringToColor(QStringLiteral("#ffff00")));
    coloured->Font.SetSize(20);
    TKey *plain = AddKey(keys, {20, 0, 16, 16, "W"});
    plain->Font.SetSize(20);
    auto form = OpenLayout(keys);
    // The same values as the two color strings above, as plain QColors to compare pixels with.
    const QColor face(0xc0, 0x30, 0x20);
    const QColor text(0xff, 0xff, 0x00);

    const QImage shot = form->LayoutPanel->grab().toImage();
    const QRect first = coloured->Control->GetBoundsRect();
    const QRect second = plain->Control->GetBoundsRect();
    // A corner of the face, clear of the caption and of the frame.
    QVERIFY2(SameHue(shot.pixelColor(first.left() + 6, first.bottom() - 6), face),
             qPrintable(shot.pixelColor(first.left() + 6, first.bottom() - 6).name()));
    // The same corner of the uncoloured key must not pass, or the check before it would prove
    // nothing.
    QVERIFY(!SameHue(shot.pixelColor(second.left() + 6, second.bottom() - 6), face));
    // More than ten yellowish pixels means the caption is drawn in the key's text colour; a few
    // could be chance. The plain key must have none at all.
    QVERIFY(PixelsNear(shot, first, text) > 10);
    QCOMPARE(PixelsNear(shot, second, text), 0);

    // Taking the colour away gives the face back to the window's look.
    coloured->Color = clNone;
    coloured->UpdateControl();
    const QImage after = form->LayoutPanel->grab().toImage();
    QCOMPARE(after.pixelColor(first.left() + 6, first.bottom() - 6),
             after.pixelColor(second.left() + 6, second.bottom() - 6));
}

void TestLayoutWindow::moreKeySettingsAreOneUndoStep()
{
    TKeyCollection keys;
    // Saved as `before` below with caption e, no face colour set and no alternates, so one undo
    // has to take back three changes.
    TKey *key = AddKey(keys, {10, 10, 8, 8, "e"});
    TKeyCollection before;
    before.Assign(keys);
    auto form = OpenLayout(keys);
    // Undo is sent as a key shortcut later on, which needs the window active.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));

    // The answers are nested as the windows are: the inner one is queued while the properties
    // dialog is open, just before the click on MoreBtn that opens the settings window and does not
    // return until it closes.
    AnswerModal([](QWidget *properties) {
        AnswerModal([](QWidget *settings) {
            auto *color = settings->findChild<QLineEdit *>(QStringLiteral("FaceColorEdit"));
            auto *alternates =
                settings->findChild<QLineEdit *>(QStringLiteral("NormalAlternatesEdit"));
            QVERIFY(color && alternates);
            // Clicking first gives the field the focus, as a user typing into it would.
            QTest::mouseClick(color, Qt::LeftButton);
            QTest::keyClicks(color, QStringLiteral("#336699"));
            QTest::mouseClick(alternates, Qt::LeftButton);
            QTest::keyClicks(alternates, QStringLiteral("1 2 3"));
            ClickButton(settings, QStringLiteral("OKBtn"));
        });
        ClickButton(properties, QStringLiteral("MoreBtn"));
        auto *caption = properties->findChild<QLineEdit *>(QStringLiteral("NormalCaptionEdit"));
        // Select the present caption so that typing replaces it; otherwise the x would be added to
        // the e.
        caption->selectAll();
        QTest::keyClicks(caption, QStringLiteral("x"));
        ClickButton(properties, QStringLiteral("OKBtn"));
    });
    ClickSpeedButton(key->Control);
    // Both the outer and the nested answer must have been used before the results mean anything.
    QVERIFY(AllModalsAnswered());
    QCOMPARE(key->Color, StringToColor(QStringLiteral("#336699")));
    // The text typed with spaces between becomes a list of separate alternates.
    QCOMPARE(key->GetAlternates(klNormal), QStringList({"1", "2", "3"}));
    QCOMPARE(key->GetKeyCaption(klNormal), QStringLiteral("x"));
    QCOMPARE(key->Control->GetFaceColor(), std::optional<QColor>(QColor(0x33, 0x66, 0x99)));

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
    // A single undo has to take back the settings from both windows. If they were two steps, the
    // colour or the caption would still differ here.
    QCOMPARE(KeysMismatch(keys, before), QString());
    // With no colour of its own the button reports no face color at all, not a default one. The
    // key is fetched from the collection again instead of through `key`, so the check does not
    // depend on undo keeping the same object.
    QCOMPARE(keys.GetItem(0)->Control->GetFaceColor(), std::nullopt);
    // Ctrl+Shift+Z redoes; the colour and the caption must return together.
    QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(keys.GetItem(0)->Color, StringToColor(QStringLiteral("#336699")));
    QCOMPARE(keys.GetItem(0)->GetKeyCaption(klNormal), QStringLiteral("x"));
}

void TestLayoutWindow::closingLeavesNoKeyWithAButton_data()
{
    // The way to close: an object name to click, "Escape" for the key, or empty for the title bar.
    // Just the Close button ends with mrOk.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Close button") << "CloseBtn" << mrOk;
    QTest::newRow("title bar") << "" << mrCancel;
    QTest::newRow("Escape") << "Escape" << mrCancel;
}

void TestLayoutWindow::closingLeavesNoKeyWithAButton()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    TKeyCollection keys;
    AddKey(keys, {0, 0, 8, 8, "Q"});
    AddKey(keys, {8, 0, 8, 8, "W"});
    AddKey(keys, {16, 0, 8, 8, "E"});
    TKeyCollection before;
    before.Assign(keys);

    // A QPointer turns null when its object is destroyed, so the buttons can be checked after the
    // form has gone without touching freed memory.
    QList<QPointer<TKeyControl>> buttons;
    // Held by pointer so the test can destroy the form itself and then look at the keys, which
    // outlive it.
    auto form = std::make_unique<TLayoutForm>(nullptr, &keys);
    // Queued first because ShowModal() blocks; the buttons are gathered while the window is open,
    // when they are known to exist.
    AnswerModal([&](QWidget *window) {
        for (TKeyControl *button : KeyButtons(*form))
            buttons << button;
        QCOMPARE(ButtonsMismatch(*form, keys), QString());
        if (how == "CloseBtn")
            ClickButton(window, how);
        else if (how == "Escape")
            QTest::keyClick(window, Qt::Key_Escape);
        else
            CloseFromTitleBar(window);
    });
    QCOMPARE(form->ShowModal(), result);
    // Deletion, not just closing, is part of what is tested: the checks below look at the state
    // after the form's destructor.
    form.reset();

    // Shows that the answer really ran and found a button for each key; it also guards
    // buttons.at(i) in the loop.
    QCOMPARE(buttons.size(), 3);
    for (int i = 0; i < keys.GetCount(); ++i) {
        // Both sides of the link are checked: the key no longer points to a button, and the button
        // itself is destroyed. A key left with its old pointer would lead to freed memory the next
        // time it is used.
        QVERIFY(!keys.GetItem(i)->Control);
        QVERIFY(!buttons.at(i));
    }
    // Closing by any of the three ways leaves the keys themselves as they were; this compares
    // their data with the snapshot.
    QCOMPARE(KeysMismatch(keys, before), QString());
}

void TestLayoutWindow::assistiveToolsHearWhatEachButtonDoes_data()
{
    // The panel whose accessible children are read, and names that must be among them. The list
    // need not be complete: the toolbar row names the four arrow buttons, which have no caption to
    // fall back on.
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("toolbar") << "TopPanel"
                             << QStringList{"Shift all keys left", "Shift all keys up",
                                            "Shift all keys down", "Shift all keys right"};
    QTest::newRow("keys") << "LayoutPanel"
                          << QStringList{"Esc",      "F5",         "Backspace",  "Tab",
                                         "Enter",    "Caps Lock",  "Shift",      "Space",
                                         "Page Up",  "Page Down",  "Left arrow", "Right arrow",
                                         "Up arrow", "Down arrow", "q",          "\\"};
}

void TestLayoutWindow::assistiveToolsHearWhatEachButtonDoes()
{
    QFETCH(QString, panel);
    QFETCH(QStringList, names);
    TKeyCollection keys;
    // Reads the example layout from the source tree, so OVOLAN_SOURCE_DIR must point there when
    // the test runs.
    keys.LoadFromFile(QDir(qEnvironmentVariable("OVOLAN_SOURCE_DIR"))
                          .filePath(QStringLiteral("examples/pc-keyboard.kly")));
    const auto form = OpenLayout(keys);
    // Goes through Qt's accessibility interface, as a screen reader would. Speed buttons and key
    // buttons are no widgets, so they can be heard only if the panel reports them as its children.
    QAccessibleInterface *surface =
        QAccessible::queryAccessibleInterface(form->findChild<TPanel *>(panel));
    QVERIFY(surface);
    QStringList heard;
    for (int i = 0; i < surface->childCount(); ++i) {
        QAccessibleInterface *child = surface->child(i);
        // The panel may report children of other roles; these are neither named nor counted here.
        if (child->role() != QAccessible::Button)
            continue;
        const QString name = child->text(QAccessible::Name);
        // A name ending in Btn would be the component's object name, which tells a listener
        // nothing about what the button does.
        QVERIFY2(!name.isEmpty() && !name.endsWith(QLatin1String("Btn")),
                 qPrintable(QStringLiteral("button %1 is named '%2'").arg(i).arg(name)));
        heard << name;
    }
    for (const QString &name : names)
        QVERIFY2(heard.contains(name), qPrintable(name + " not among " + heard.join(", ")));
    // On the key panel the match is exact in number: one accessible button for each key of the
    // layout, with none missing and none reported twice.
    if (panel == QLatin1String("LayoutPanel"))
        QCOMPARE(heard.size(), keys.GetCount());
}

OVOLAN_TEST_MAIN(TestLayoutWindow)
#include "tst_layoutwindow.moc"
