// The same line edit with Qt Virtual Keyboard as its keyboard (QT_IM_MODULE=qtvirtualkeyboard):
// the keyboard panel is asked for as soon as the field has focus.
#include <QApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setCursorFlashTime(0);
    QLineEdit field;
    field.setFixedWidth(1600);
    field.setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field.move(0, 0);
    field.show();
    field.setFocus();
    QTimer::singleShot(0, &field, [] { QGuiApplication::inputMethod()->show(); });
    return QApplication::exec();
}
