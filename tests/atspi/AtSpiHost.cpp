// A program for an assistive tool to drive from outside: the layout editor over a layout file,
// or a text field with the run-time keyboard under it.
// Usage: atspi-host editor|keyboard|scan|dwell FILE.kly
// (scan and dwell: the keyboard with switch scanning or a two-second dwell on, to look at them)

#include "Forms.h"
#include "KeyModel.h"
#include "LayoutF.h"
#include "SysUtils.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ovolan-atspi-host"));
    const QStringList args = app.arguments();
    if (args.size() != 3 ||
        (args[1] != "editor" && args[1] != "keyboard" && args[1] != "scan" && args[1] != "dwell")) {
        std::fprintf(stderr, "usage: atspi-host editor|keyboard|scan|dwell FILE.kly\n");
        return 2;
    }
    TKeyCollection keys;
    try {
        keys.LoadFromFile(args[2]);
    } catch (const Exception &error) {
        std::fprintf(stderr, "atspi-host: %s\n", qPrintable(error.Message()));
        return 1;
    }
    if (args[1] == "editor") {
        TLayoutForm form(nullptr, &keys);
        form.ShowModal();
        return 0;
    }
    QWidget window;
    window.setWindowTitle(QStringLiteral("Typing"));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    field->setAccessibleName(QStringLiteral("Field"));
    auto *keyboard = new TOvolan(&window);
    keyboard->GetKeys()->Assign(keys);
    if (args[1] == "scan")
        keyboard->SetScanMode(TOvolan::TScanMode::Auto);
    if (args[1] == "dwell")
        keyboard->SetDwellMs(2000);
    layout->addWidget(field);
    layout->addWidget(keyboard, 1);
    window.resize(keyboard->sizeHint().width() + 40, keyboard->sizeHint().height() + 80);
    window.show();
    window.activateWindow();
    field->setFocus();
    return app.exec();
}
