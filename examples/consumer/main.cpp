// Shows the form made in Qt Designer and says how many keys its keyboard shows.
// With --quit it leaves right after saying so, for scripts.

#include "ui_TypingForm.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    Ui::TypingForm ui;
    ui.setupUi(&window);
    window.show();
    ui.TextEdit->setFocus();
    QTextStream(stdout) << ui.Ovolan1->objectName() << " shows "
                        << ui.Ovolan1->GetKeys()->GetCount() << " keys\n";
    if (app.arguments().contains(QStringLiteral("--quit")))
        return 0;
    return app.exec();
}
