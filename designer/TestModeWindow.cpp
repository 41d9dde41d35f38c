#include "TestModeWindow.h"

#include "DesignIntf.h"
#include "DesignSurface.h"
#include "FormFile.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <set>

namespace {

constexpr int EditMargin = 4;

} // namespace

TestModeWindow::TestModeWindow(const DesignSurface &form, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TestModeWindow"));
    setWindowTitle(form.Caption());

    // Through the form file, as the form would be built at run time; the copy is all we touch.
    std::unique_ptr<DesignSurface> copy = FormFromJson(FormToJson(form), form.objectName());
    const QList<QWidget *> components = copy->ReleaseComponents(this);

    // What types into the focused widget needs one to type into: a keyboard gets a line edit.
    QList<QWidget *> keyboards;
    for (QWidget *component : components) {
        if (TDesignRegistry::Instance().IsTypingComponent(component->metaObject()))
            keyboards.append(component);
    }
    // In reading order, so that the first field and the tab order follow what a person sees.
    std::stable_sort(keyboards.begin(), keyboards.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });

    // Each row of keyboards gets a band above it for the line edits; whatever lies at or below a
    // band moves down with it, so the edits cover nothing and the form keeps its arrangement.
    const int editHeight = QLineEdit().sizeHint().height();
    const int band = editHeight + 2 * EditMargin;
    std::set<int> bandTops;
    for (const QWidget *keyboard : keyboards)
        bandTops.insert(keyboard->y());
    auto shift = [&](int top) {
        return band * int(std::distance(bandTops.begin(), bandTops.upper_bound(top)));
    };
    for (QWidget *component : components)
        component->move(component->x(), component->y() + shift(component->y()));

    QWidget *previous = nullptr;
    for (const QWidget *keyboard : keyboards) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(keyboard->objectName() + QStringLiteral("Edit"));
        edit->setGeometry(keyboard->x(), keyboard->y() - EditMargin - editHeight,
                          std::max(keyboard->width(), edit->minimumSizeHint().width()), editHeight);
        edit->show();
        if (previous)
            setTabOrder(previous, edit);
        else
            edit->setFocus();
        previous = edit;
    }

    QRect extent(0, 0, form.width(), form.height() + band * int(bandTops.size()));
    for (const QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        extent |= child->geometry();
    resize(extent.right() + 1, extent.bottom() + 1);
}

TestModeWindow::~TestModeWindow() = default;

void TestModeWindow::keyPressEvent(QKeyEvent *event)
{
    // The Escape key is one to try on the keyboard, not a way to leave: only closing the window
    // ends the test.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
