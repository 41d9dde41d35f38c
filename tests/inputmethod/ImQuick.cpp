// A Qt Quick program on a QGuiApplication alone for the input method's test: a TextField and a
// button, and the same line protocol on stdin as the Widgets program.

#include "OvolanWindow.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// MainWindow finds the window by the name "Main", and the requests find the controls as "Plain"
// and "Field", so renaming an object here breaks the lookups below. Qt.StrongFocus lets the button
// take the focus by click as well as by Tab.
const char Fields[] = R"(
import QtQuick
import QtQuick.Controls
ApplicationWindow {
    objectName: "Main"
    title: "Quick fields"
    x: 40; y: 40; width: 400; height: 160
    visible: true
    Column {
        x: 10; y: 10; spacing: 10
        Button { objectName: "Plain"; text: "Plain"; focusPolicy: Qt.StrongFocus }
        TextField { objectName: "Field"; width: 300 }
    }
}
)";

QQuickWindow *MainWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window->objectName() == QLatin1String("Main"))
            return qobject_cast<QQuickWindow *>(window);
    return nullptr;
}

// Only the first window of this type counts: if it is hidden, the result is null and no later
// window is tried.
TOvolanWindow *Panel()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *panel = qobject_cast<TOvolanWindow *>(window))
            return panel->isVisible() ? panel : nullptr;
    return nullptr;
}

QString Answer(const QString &line)
{
    // The first blank splits the request, and everything after it stays together. "at Field" gives
    // the verb "at" and the name "Field"; a request without a blank leaves the name empty.
    const QString verb = line.section(' ', 0, 0), what = line.section(' ', 1);
    QQuickWindow *main = MainWindow();
    // The window's QObject children are searched first, then the tree under its content item,
    // because a visual child is not always reachable through the window's own QObject children.
    QQuickItem *item = main ? main->findChild<QQuickItem *>(what) : nullptr;
    if (!item && main)
        item = main->contentItem()->findChild<QQuickItem *>(what);
    if (verb == "focus") {
        const QQuickItem *focus = main ? main->activeFocusItem() : nullptr;
        // A TextField's focus is on the field itself; a Button's on the button.
        return focus && !focus->objectName().isEmpty() ? focus->objectName()
                                                       : QStringLiteral("none");
    }
    if (verb == "at") {
        // Shown is not yet on the screen: until the server exposes the window, a click misses it.
        if (!item || !main->isExposed())
            return QStringLiteral("none");
        const QPoint centre =
            item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
    }
    if (verb == "panel") {
        TOvolanWindow *panel = Panel();
        if (!panel)
            return QStringLiteral("hidden");
        // Mapped by the X server, so that a click there reaches it.
        if (!panel->isExposed())
            return QStringLiteral("showing");
        const QRect g = panel->frameGeometry();
        return QStringLiteral("visible %1 %2 %3 %4 keys %5")
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height())
            .arg(panel->GetKeys()->GetCount());
    }
    if (verb == "key" || verb == "keytype") {
        TOvolanWindow *panel = Panel();
        // Without a visible panel the loop body never runs and the answer falls through to "none".
        for (int i = 0; panel && i < panel->GetKeys()->GetCount(); ++i) {
            const TKey *key = panel->GetKeys()->GetItem(i);
            if (verb == "key" ? key->GetKeyCaption(klNormal) == what
                              : int(key->KeyType) == what.toInt()) {
                // KeyRect is in the panel's own coordinates, so its centre is mapped to the
                // screen, where the test clicks.
                const QPoint centre = panel->mapToGlobal(panel->KeyRect(key).center().toPoint());
                return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
            }
        }
        return QStringLiteral("none");
    }
    if (verb == "text")
        return item ? item->property("text").toString() : QStringLiteral("none");
    return QStringLiteral("unknown");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(Fields);
    // loadData does not throw when a QML import fails; it leaves no root object. The program then
    // ends before the event loop starts, with a SKIP line instead of an answer.
    if (engine.rootObjects().isEmpty()) {
        std::printf("SKIP: the Qt Quick Controls modules are missing (Debian: "
                    "qml6-module-qtquick-controls and the modules it needs)\n");
        std::fflush(stdout);
        return 77;
    }
    QSocketNotifier commands(0, QSocketNotifier::Read);
    // Each activation reads one line and writes one answer. Lines already drawn into stdin's
    // buffer no longer make the descriptor readable, so a sender should wait for an answer before
    // sending the next request.
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            QGuiApplication::quit();
            return;
        }
        std::printf("%s\n", qPrintable(Answer(QString::fromStdString(line))));
        // A piped stdout is fully buffered, so without the flush the answer would stay in this
        // process while the other side waits for it.
        std::fflush(stdout);
    });
    return app.exec();
}
