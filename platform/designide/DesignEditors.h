#pragma once

#include "DesignIntf.h"

// The designer's own editors for properties that no package gives an editor.

class TIntegerProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    // Raises EConvertError for a text that is no integer.
    void SetValue(const QString &value) override;
};

class TStringProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    void SetValue(const QString &value) override;
};

// A Boolean or an enumeration, shown and typed as the name of its value ("True", "thDark").
class TEnumProperty : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    // Raises EConvertError for a name that is none of GetValues().
    void SetValue(const QString &value) override;
    QStringList GetValues() const override;
};

// A key of the physical keyboard held in an int property as a Qt::Key, shown and typed by the
// name QKeySequence gives it ("Space", "Return", "F1", "A"; typed in any case, and "Escape" or
// "Page Up" as well). Empty is no key (0); a number that names no key shows as "#" and the
// number, and is typed back so.
class TKeyProperty : public TIntegerProperty
{
public:
    using TIntegerProperty::TIntegerProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetValue() const override;
    // Raises EConvertError for a text that is no single key without modifiers.
    void SetValue(const QString &value) override;
    // The keys a switch most often is.
    QStringList GetValues() const override;
};

// A component's name: shown as "Name", an identifier, unique on its form, so never offered for
// several components at once.
class TComponentNameProperty : public TStringProperty
{
public:
    using TStringProperty::TStringProperty;
    TPropertyAttributes GetAttributes() const override;
    QString GetName() const override;
    void SetValue(const QString &value) override;
};

// Whether `name` is an identifier: a letter or underscore, then letters, digits or underscores.
bool IsValidIdent(const QString &name);
