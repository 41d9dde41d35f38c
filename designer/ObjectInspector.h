#pragma once

#include "DesignIntf.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QTableWidget;

// The Object Inspector: the published properties of the selected components, each shown and set
// through its property editor. With several components selected it offers only the properties
// whose editors allow several at once.
class ObjectInspector : public QWidget
{
    Q_OBJECT
public:
    explicit ObjectInspector(QWidget *parent = nullptr);
    ~ObjectInspector() override;

    // Shows `components`, or `form` itself when none are selected.
    void Inspect(IDesigner *designer, QWidget *form, const QList<QWidget *> &components);
    // Shows every editor's current value again, keeping the rows.
    void RefreshValues();

    QStringList PropertyNames() const;
    TPropertyEditor *Editor(const QString &name) const;
    // The widget in the value column of `name`: a line edit, a label, or a label with an
    // ellipsis button (named "<name>Button").
    QWidget *ValueWidget(const QString &name) const;

private:
    void ShowHeader();
    void AddRow(std::unique_ptr<TPropertyEditor> editor);
    void ShowValue(int row);
    void Commit(int row, const QString &text);
    void RunEdit(int row);

    QLabel *FHeader;
    QTableWidget *FTable;
    std::vector<std::unique_ptr<TPropertyEditor>> FEditors;
    QList<QPointer<QObject>> FObjects;
    IDesigner *FDesigner = nullptr;
    bool FIsForm = false;
};

// The editors of the properties the Object Inspector offers for `components` (`isForm` when they
// are the form itself): Name, the bounds, then the properties their classes publish.
std::vector<std::unique_ptr<TPropertyEditor>>
PublishedPropertyEditors(IDesigner *designer, const QList<QObject *> &components, bool isForm);

// The Qt properties a component's class publishes beyond what every widget has.
QList<QMetaProperty> PublishedProperties(const QMetaObject *metaObject);
