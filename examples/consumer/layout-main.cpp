// A keyboard made in code, holding the keys of a layout file: the file named on the command line,
// or compact-touch.kly beside the sources. With --quit it says how many keys it holds and leaves.

#include <ovolan/KeyModel.h>

#include <QApplication>
#include <QLineEdit>
#include <QTextStream>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    const bool quit = files.removeAll(QStringLiteral("--quit")) > 0;
    const QString file = files.value(0, QStringLiteral(EXAMPLE_LAYOUT));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *keyboard = new TOvolan;
    layout->addWidget(field);
    layout->addWidget(keyboard, 1);
    try {
        keyboard->GetKeys()->LoadFromFile(file);
    } catch (const std::exception &e) {
        // The layout's errors name the file and what is wrong in it.
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    window.show();
    field->setFocus();
    QTextStream(stdout) << file.section(QLatin1Char('/'), -1) << ": "
                        << keyboard->GetKeys()->GetCount() << " keys\n";
    return quit ? 0 : app.exec();
}
