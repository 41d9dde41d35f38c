#include "Forms.h"
#include "KlyCommands.h"

int main(int argc, char **argv)
{
    // A command-line tool draws offscreen unless told otherwise, so it runs with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kly"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KLY_VERSION));
    return RunKly(QCoreApplication::arguments());
}
