// A line edit above a TOvolan of 1600 x 550 showing a layout: what the peer watcher starts, shows
// and clicks from outside the process.
// Usage: ovolan-peer-field LAYOUT.kly
#include "KeyModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        qCritical("usage: ovolan-peer-field LAYOUT.kly");
        return 2;
    }
    // The caret's blinking would keep the screen from ever holding still.
    QApplication::setCursorFlashTime(0);
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *field = new QLineEdit(&window);
    field->setFixedWidth(1600);
    column->addWidget(field);
    auto *keyboard = new TOvolan(&window);
    keyboard->GetKeys()->LoadFromFile(QString::fromLocal8Bit(argv[1]));
    keyboard->setFixedSize(1600, 550);
    column->addWidget(keyboard);
    window.move(0, 0);
    window.show();
    field->setFocus();
    return QApplication::exec();
}
