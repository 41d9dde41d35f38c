/*
 * Describes the on-screen keyboard to Qt Designer and creates it there. The collection object
 * holds one description, from which Designer reads the name, group, icon and initial XML before
 * asking for widgets. Initialization also registers the factory that supplies the Edit Keys… menu,
 * so that the menu works on keyboards placed later.
 */
#include "OvolanPlugin.h"

#include "KeyModel.h"
#include "KeysTaskMenu.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QExtensionManager>

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// A keyboard of three rows with a space bar, drawn at the sizes the widget box asks for.
QPixmap KeyboardPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a 16 by 16 grid: at size 32 a unit is 2 pixels, so the body
    // starts at (1, 6) and measures 30 by 20.
    const qreal unit = size / 16.0;
    const QRectF body(0.5 * unit, 3 * unit, 15 * unit, 10 * unit);
    painter.setPen(QPen(QColor(0x3a, 0x3f, 0x47), unit * 0.6));
    painter.setBrush(QColor(0x3a, 0x3f, 0x47));
    painter.drawRoundedRect(body, unit, unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xf4, 0xf5, 0xf7));
    // The sixth key runs from 12.75 to 14.35 units, inside the body's right edge at 15.5; the
    // third row ends at 10, leaving a gap above the space bar at 10.6.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
            painter.drawRect(QRectF((1.5 + column * 2.25) * unit, (4 + row * 2.2) * unit,
                                    1.6 * unit, 1.6 * unit));
    painter.drawRect(QRectF(4 * unit, 10.6 * unit, 8 * unit, 1.6 * unit));
    return pixmap;
}

} // namespace

TOvolanWidget::TOvolanWidget(QObject *parent) : QObject(parent) {}

QString TOvolanWidget::name() const
{
    return QStringLiteral("TOvolan");
}

QString TOvolanWidget::group() const
{
    return QStringLiteral("Touch Screen");
}

QString TOvolanWidget::toolTip() const
{
    return tr("On-screen keyboard for touch screens");
}

QString TOvolanWidget::whatsThis() const
{
    return tr("An on-screen keyboard that types into the focused widget without taking the "
              "focus. Double-click it, or choose Edit Keys… from its context menu, to lay out "
              "its keys.");
}

QString TOvolanWidget::includeFile() const
{
    return QStringLiteral("ovolan/KeyModel.h");
}

QIcon TOvolanWidget::icon() const
{
    QIcon icon;
    // Each size is drawn anew instead of scaled, which keeps the small keys distinct.
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(KeyboardPixmap(size));
    return icon;
}

bool TOvolanWidget::isContainer() const
{
    return false;
}

QString TOvolanWidget::domXml() const
{
    // The class name here must match name(). The tooltip is escaped because a translation
    // containing < or & would otherwise break the XML.
    return QStringLiteral(R"(<ui language="c++">
 <widget class="TOvolan" name="Ovolan1">
  <property name="geometry">
   <rect>
    <x>0</x>
    <y>0</y>
    <width>320</width>
    <height>120</height>
   </rect>
  </property>
 </widget>
 <customwidgets>
  <customwidget>
   <class>TOvolan</class>
   <propertyspecifications>
    <tooltip name="KeysLayout">%1</tooltip>
   </propertyspecifications>
  </customwidget>
 </customwidgets>
</ui>
)")
        .arg(
            tr("The keys as layout bytes; double-click the keyboard to edit them").toHtmlEscaped());
}

QWidget *TOvolanWidget::createWidget(QWidget *parent)
{
    auto *keyboard = new TOvolan(parent);
    // Only a parent inside a form window makes the keyboard a design-time one; with no form window
    // around it, as in a preview, it stays live.
    keyboard->SetDesigning(QDesignerFormWindowInterface::findFormWindow(parent) != nullptr);
    return keyboard;
}

void TOvolanWidget::initialize(QDesignerFormEditorInterface *core)
{
    // A second call would register a second factory for the same extension.
    if (FInitialized)
        return;
    FInitialized = true;
    QExtensionManager *manager = core->extensionManager();
    manager->registerExtensions(new TKeysTaskMenuFactory(manager),
                                Q_TYPEID(QDesignerTaskMenuExtension));
}

TOvolanWidgets::TOvolanWidgets(QObject *parent) : QObject(parent)
{
    FWidgets.append(new TOvolanWidget(this));
}
