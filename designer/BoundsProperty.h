#pragma once

#include "DesignEditors.h"

#include <QCoreApplication>

// Left, Top, Width and Height of a component: each one field of its Qt "geometry".
class BoundsProperty : public TPropertyEditor
{
    Q_DECLARE_TR_FUNCTIONS(BoundsProperty)

public:
    enum Field
    {
        Left,
        Top,
        Width,
        Height
    };

    BoundsProperty(IDesigner *designer, const QList<QObject *> &components, Field field);

    TPropertyAttributes GetAttributes() const override;
    QString GetName() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
    bool AllEqual() const override;

private:
    int FieldOf(int index) const;

    Field FField;
};
