// Starts, shows a main window as large as the designer's, renders it once to a PNG and exits:
// what any Qt program pays before its first painted window.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.statusBar();
    window.resize(1100, 700);
    window.show();
    QApplication::processEvents();
    return window.grab().toImage().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
