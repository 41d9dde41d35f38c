// A Widgets program for the input method's test: fields of several kinds, one in an
// application-modal dialog, and a line protocol on stdin that tells the test where things are on
// the screen and what the fields hold. The test types with real clicks on the keyboard's window.

#include "KeyModel.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Looks at each top-level widget and then at its descendants, and returns the first match. Names
// must therefore be unique across all windows, or the answer depends on the order in which Qt
// lists them.
QWidget *Named(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->objectName() == name)
            return window;
        else if (auto *child = window->findChild<QWidget *>(name))
            return child;
    return nullptr;
}

TOvolan *Panel()
{
    // The keyboard widget sits inside a window found by its object name. It is returned only while
    // that window is visible, so the key lookups answer "none" for a hidden keyboard.
    QWidget *panel = Named(QStringLiteral("OvolanInputPanel"));
    return panel && panel->isVisible() ? panel->findChild<TOvolan *>() : nullptr;
}

QString Answer(const QString &line)
{
    const QString verb = line.section(' ', 0, 0), what = line.section(' ', 1);
    if (verb == "at") {
        QWidget *widget = Named(what);
        // Shown is not yet on the screen: until the server exposes the window, a click misses it.
        if (!widget || !widget->isVisible() || !widget->window()->windowHandle() ||
            !widget->window()->windowHandle()->isExposed())
            return QStringLiteral("none");
        const QPoint centre = widget->mapToGlobal(widget->rect().center());
        return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
    }
    if (verb == "panel") {
        QWidget *panel = Named(QStringLiteral("OvolanInputPanel"));
        if (!panel || !panel->isVisible())
            return QStringLiteral("hidden");
        if (!panel->windowHandle() || !panel->windowHandle()->isExposed())
            return QStringLiteral("showing");
        const QRect g = panel->frameGeometry();
        return QStringLiteral("visible %1 %2 %3 %4 keys %5")
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height())
            .arg(Panel()->GetKeys()->GetCount());
    }
    if (verb == "key" || verb == "keytype") {
        TOvolan *keyboard = Panel();
        // A null keyboard ends the loop at once. "key" compares the caption of the normal level,
        // while "keytype" compares the numeric key type; the first match in list order wins.
        for (int i = 0; keyboard && i < keyboard->GetKeys()->GetCount(); ++i) {
            const TKey *key = keyboard->GetKeys()->GetItem(i);
            if (verb == "key" ? key->GetKeyCaption(klNormal) == what
                              : int(key->KeyType) == what.toInt()) {
                const QPoint centre =
                    keyboard->mapToGlobal(keyboard->KeyRect(key).center().toPoint());
                return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
            }
        }
        return QStringLiteral("none");
    }
    if (verb == "focus") {
        // Null when no widget of this application has the focus, for example when none of its
        // windows is active. A focused widget without an object name gives an empty line, not
        // "none".
        const QWidget *focus = QApplication::focusWidget();
        return focus ? focus->objectName() : QStringLiteral("none");
    }
    if (verb == "text") {
        QWidget *widget = Named(what);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            return edit->text();
        // The number the spin box holds is reported, not the text it displays.
        if (auto *spin = qobject_cast<QSpinBox *>(widget))
            return QString::number(spin->value());
        // Answers are one line each, so every line break in the text is written as a backslash and
        // an n. Two lines "a" and "b" come back as the four characters a\nb.
        if (auto *text = qobject_cast<QTextEdit *>(widget))
            return text->toPlainText().replace('\n', QLatin1String("\\n"));
        return QStringLiteral("none");
    }
    return QStringLiteral("unknown");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setObjectName(QStringLiteral("Main"));
    window.setWindowTitle(QStringLiteral("Fields"));
    auto *layout = new QVBoxLayout(&window);
    auto *plain = new QPushButton(QStringLiteral("Plain"), &window);
    plain->setObjectName(QStringLiteral("Plain"));
    auto *edit = new QLineEdit(&window);
    edit->setObjectName(QStringLiteral("Edit"));
    auto *count = new QSpinBox(&window);
    count->setObjectName(QStringLiteral("Count"));
    // A spin box stops at 99 by default; this range leaves room for five typed digits.
    count->setRange(0, 99999);
    auto *notes = new QTextEdit(&window);
    notes->setObjectName(QStringLiteral("Notes"));
    notes->setFixedHeight(80);
    auto *open = new QPushButton(QStringLiteral("Dialog"), &window);
    open->setObjectName(QStringLiteral("Open"));
    for (QWidget *widget : {static_cast<QWidget *>(plain), static_cast<QWidget *>(edit),
                            static_cast<QWidget *>(count), static_cast<QWidget *>(notes),
                            static_cast<QWidget *>(open)})
        layout->addWidget(widget);
    QObject::connect(open, &QPushButton::clicked, [&window] {
        auto *dialog = new QDialog(&window);
        dialog->setObjectName(QStringLiteral("Dialog"));
        // Application-modal blocks input to the main window. The dialog is opened with show, not
        // exec, so this handler returns and the program's main event loop goes on answering
        // requests.
        dialog->setWindowModality(Qt::ApplicationModal);
        auto *dialogLayout = new QVBoxLayout(dialog);
        auto *field = new QLineEdit(dialog);
        field->setObjectName(QStringLiteral("DialogEdit"));
        dialogLayout->addWidget(field);
        // With the main window at 40,40 and 400 wide, its right edge is pixel 439, so the dialog
        // goes to 479,40, clear of the main window.
        dialog->move(window.geometry().topRight() + QPoint(40, 0));
        dialog->show();
        field->setFocus();
    });
    window.setGeometry(40, 40, 400, 320);
    window.show();
    // Starts the focus on a widget that takes no text, so a text field gets it only when the test
    // moves it there.
    plain->setFocus();

    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        std::string line;
        // End of input means the other side has closed the pipe; leaving the event loop then ends
        // the program rather than letting it linger.
        if (!std::getline(std::cin, line)) {
            QApplication::quit();
            return;
        }
        std::printf("%s\n", qPrintable(Answer(QString::fromStdString(line))));
        std::fflush(stdout);
    });
    return app.exec();
}
