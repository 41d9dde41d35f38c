/*
 * Shows one number of a widget's geometry rectangle as a property of its own, for one component or
 * several at once. Reading takes the whole rectangle and picks the field; writing reads each
 * rectangle again, changes that field and stores it back, then tells the designer once.
 */
#include "BoundsProperty.h"

#include "SysUtils.h"

#include <QRect>
#include <QWidget>

namespace {

QMetaProperty GeometryProperty()
{
    // Looked up on QWidget itself, so the same property serves widgets of whatever class is
    // selected.
    const QMetaObject &widget = QWidget::staticMetaObject;
    return widget.property(widget.indexOfProperty("geometry"));
}

} // namespace

BoundsProperty::BoundsProperty(IDesigner *designer, const QList<QObject *> &components, Field field)
    : TPropertyEditor(designer, components, GeometryProperty()), FField(field)
{
}

TPropertyAttributes BoundsProperty::GetAttributes() const
{
    return {paMultiSelect, paRevertable};
}

QString BoundsProperty::GetName() const
{
    static const char *const names[] = {"Left", "Top", "Width", "Height"};
    return QString::fromLatin1(names[FField]);
}

int BoundsProperty::FieldOf(int index) const
{
    const QRect r = ReadValue(index).toRect();
    switch (FField) {
    case Left:
        return r.x();
    case Top:
        return r.y();
    case Width:
        return r.width();
    case Height:
        return r.height();
    }
    return 0;
}

QString BoundsProperty::GetValue() const
{
    return IntToStr(FieldOf(0));
}

// Compares each component with the first; a single component counts as equal.
bool BoundsProperty::AllEqual() const
{
    for (int i = 1; i < GetPropCount(); ++i) {
        if (FieldOf(i) != FieldOf(0))
            return false;
    }
    return true;
}

void BoundsProperty::SetValue(const QString &value)
{
    bool ok = false;
    // Spaces around the number are accepted, so " 12 " gives 12, while empty text or "1.5" is
    // refused.
    const int number = value.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(tr("'%1' is not a valid integer value").arg(value));
    const bool size = FField == Width || FField == Height;
    // Sizes start at 0 and positions at -32768. Both checks come before the first write, so a
    // refused value leaves all components as they were.
    if (number < (size ? 0 : -32768) || number > 32767) {
        throw ERangeError(tr("%1 %2 is out of range %3..32767")
                              .arg(GetName())
                              .arg(number)
                              .arg(size ? 0 : -32768));
    }
    // Each component keeps its other three fields, so every one gets its own rectangle.
    for (int i = 0; i < GetPropCount(); ++i) {
        QRect r = ReadValue(i).toRect();
        switch (FField) {
        case Left:
            // Moving keeps the size: x 10 and width 50 set to Left 30 still give width 50, whereas
            // setWidth keeps the left edge and moves the right one.
            r.moveLeft(number);
            break;
        case Top:
            r.moveTop(number);
            break;
        case Width:
            r.setWidth(number);
            break;
        case Height:
            r.setHeight(number);
            break;
        }
        GetProperty().write(GetComponent(i), r);
    }
    // Told after the loop, so that a change to several components is reported as one.
    if (GetDesigner())
        GetDesigner()->Modified();
}
