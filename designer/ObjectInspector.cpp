/*
 * Fills a two-column table with the properties of the selected components and passes what the user
 * enters back to their property editors. Inspect starts each new selection: it drops the old rows,
 * has PublishedPropertyEditors build the editors, and gives each one to AddRow, which picks a
 * widget to suit its attributes. A table row and its editor in FEditors share one index, and the
 * widgets' handlers carry that index, so the two must grow and be cleared together. Commit and
 * RunEdit make a change inside a DesignStep and then reread every row.
 */
#include "ObjectInspector.h"

#include "BoundsProperty.h"
#include "Controls.h"
#include "FormCommands.h"

#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

QList<QMetaProperty> PublishedProperties(const QMetaObject *metaObject)
{
    QList<QMetaProperty> properties;
    // Qt numbers inherited properties before a class's own, so starting at QWidget's count skips
    // those of QObject and QWidget. The index only lines up for a class derived from QWidget.
    for (int i = QWidget::staticMetaObject.propertyCount(); i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        // Keys are edited and stored here as "Keys"; their bytes are for Qt Designer's files.
        if (qstrcmp(property.name(), "KeysLayout") == 0)
            continue;
        // Class-typed properties are hidden from Qt Designer, which cannot edit them; they are
        // published here all the same, for their registered editors and streamers.
        const bool classTyped = property.metaType().flags() & QMetaType::PointerToQObject;
        if (property.isReadable() && property.isWritable() &&
            (property.isDesignable() || classTyped))
            properties.append(property);
    }
    return properties;
}

std::vector<std::unique_ptr<TPropertyEditor>>
PublishedPropertyEditors(IDesigner *designer, const QList<QObject *> &components, bool isForm)
{
    std::vector<std::unique_ptr<TPropertyEditor>> editors;
    // An empty list must leave here, since the class of the first component is read further down.
    if (components.isEmpty())
        return editors;
    const QMetaObject &object = QObject::staticMetaObject;
    // The name is declared by QObject itself, so PublishedProperties skips it and it has to be
    // added by hand.
    editors.push_back(CreatePropertyEditor(designer, components,
                                           object.property(object.indexOfProperty("objectName"))));
    // A form gets no position rows, only its width and height.
    if (!isForm) {
        editors.push_back(
            std::make_unique<BoundsProperty>(designer, components, BoundsProperty::Left));
        editors.push_back(
            std::make_unique<BoundsProperty>(designer, components, BoundsProperty::Top));
    }
    editors.push_back(
        std::make_unique<BoundsProperty>(designer, components, BoundsProperty::Width));
    editors.push_back(
        std::make_unique<BoundsProperty>(designer, components, BoundsProperty::Height));
    // Candidates come from the first component alone; the others can only rule them out. If the
    // first publishes A and B and the second only B, one editor is made, for B.
    for (const QMetaProperty &property : PublishedProperties(components.first()->metaObject())) {
        bool shared = true;
        for (QObject *component : components) {
            const QMetaObject *meta = component->metaObject();
            const int index = meta->indexOfProperty(property.name());
            // The same name is not enough: the types must match too, as one editor sets the value
            // on all the components.
            shared =
                shared && index >= 0 && meta->property(index).metaType() == property.metaType();
        }
        if (shared)
            editors.push_back(CreatePropertyEditor(designer, components, property));
    }
    // This runs last so that it also weeds out the name and bounds editors when they do not allow
    // several components.
    if (components.size() > 1) {
        editors.erase(std::remove_if(editors.begin(), editors.end(),
                                     [](const std::unique_ptr<TPropertyEditor> &editor) {
                                         return !editor->GetAttributes().Contains(paMultiSelect);
                                     }),
                      editors.end());
    }
    return editors;
}

ObjectInspector::ObjectInspector(QWidget *parent)
    : QWidget(parent), FHeader(new QLabel(this)), FTable(new QTableWidget(0, 2, this))
{
    FHeader->setObjectName(QStringLiteral("SelectionLabel"));
    FTable->setObjectName(QStringLiteral("PropertyTable"));
    FTable->setHorizontalHeaderLabels({tr("Property"), tr("Value")});
    FTable->verticalHeader()->hide();
    FTable->horizontalHeader()->setStretchLastSection(true);
    // The table's own selection and item editing are off because values are edited in the widgets
    // placed in the second column.
    FTable->setSelectionMode(QAbstractItemView::NoSelection);
    FTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FHeader);
    layout->addWidget(FTable);
}

ObjectInspector::~ObjectInspector() = default;

void ObjectInspector::Inspect(IDesigner *designer, QWidget *form,
                              const QList<QWidget *> &components)
{
    // Handlers in the row widgets look up FEditors by row, so the rows go first, while the editors
    // they would reach still exist.
    FTable->setRowCount(0);
    FEditors.clear();
    FObjects.clear();
    FDesigner = designer;
    QList<QObject *> objects;
    for (QWidget *component : components)
        objects.append(component);
    // This has to be settled before the form joins the list, after which an empty selection could
    // no longer be told from a single component.
    const bool isForm = objects.isEmpty();
    if (isForm && form)
        objects.append(form);
    // FObjects keeps guarded pointers, which turn null if a component is deleted while it is still
    // shown.
    for (QObject *object : objects)
        FObjects.append(object);
    FIsForm = isForm;
    ShowHeader();
    for (auto &editor : PublishedPropertyEditors(designer, objects, isForm))
        AddRow(std::move(editor));
    // Every name reads in full; the column never narrows below its usual width.
    FTable->resizeColumnToContents(0);
    FTable->setColumnWidth(
        0, std::max(FTable->columnWidth(0), FTable->horizontalHeader()->defaultSectionSize()));
}

void ObjectInspector::AddRow(std::unique_ptr<TPropertyEditor> editor)
{
    // The row count before the insertion is also the index this editor will get in FEditors. The
    // handlers below capture it by value.
    const int row = FTable->rowCount();
    FTable->insertRow(row);
    const QString name = editor->GetName();
    const TPropertyAttributes attributes = editor->GetAttributes();
    FTable->setItem(row, 0, new QTableWidgetItem(name));
    // Dialog is tested first, so an editor that is also read-only or has a value list still gets
    // the label and button, and its text cannot be typed.
    if (attributes.Contains(paDialog)) {
        auto *cell = new QWidget;
        cell->setObjectName(name + QStringLiteral("Value"));
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(2, 0, 0, 0);
        layout->setSpacing(0);
        auto *label = new QLabel(cell);
        auto *button = new QToolButton(cell);
        button->setObjectName(name + QStringLiteral("Button"));
        button->setText(QStringLiteral("..."));
        layout->addWidget(label, 1);
        layout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, row] { RunEdit(row); });
        FTable->setCellWidget(row, 1, cell);
    } else if (attributes.Contains(paReadOnly)) {
        auto *label = new QLabel;
        label->setObjectName(name + QStringLiteral("Value"));
        FTable->setCellWidget(row, 1, label);
    } else {
        auto *edit = new QLineEdit;
        edit->setObjectName(name + QStringLiteral("Value"));
        edit->setFrame(false);
        // The values to choose from pop up as the user types.
        if (attributes.Contains(paValueList)) {
            // The values are read once, when the row is built, so a list that changes later shows
            // up only after the next Inspect. The completer belongs to the line edit and goes with
            // it.
            auto *completer = new QCompleter(editor->GetValues(), edit);
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            edit->setCompleter(completer);
            // A value chosen from the list is set at once, as a list box sets it.
            connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
                    [this, row](const QString &text) { Commit(row, text); });
        }
        // Setting the text clears the modified flag. Once Commit has refreshed the row, a second
        // signal, such as losing focus after Enter, therefore commits nothing.
        connect(edit, &QLineEdit::editingFinished, this, [this, row, edit] {
            // Only what the user typed is committed, not a focus change over an untouched value.
            if (edit->isModified())
                Commit(row, edit->text());
        });
        FTable->setCellWidget(row, 1, edit);
    }
    // The editor must be stored before ShowValue, which fetches it from FEditors by row.
    FEditors.push_back(std::move(editor));
    ShowValue(row);
}

void ObjectInspector::ShowValue(int row)
{
    const TPropertyEditor &editor = *FEditors.at(size_t(row));
    QString value;
    try {
        // Components that differ show a blank: widths of 80 and 120 give an empty cell, not either
        // number. A getter that throws leaves the cell blank as well.
        value = editor.AllEqual() ? editor.GetValue() : QString();
    } catch (...) {
        HandleEventException();
    }
    QWidget *cell = FTable->cellWidget(row, 1);
    // The cell is a line edit, a bare label, or for a dialog row a plain widget whose label has to
    // be searched for.
    if (auto *edit = qobject_cast<QLineEdit *>(cell))
        edit->setText(value);
    else if (auto *label = qobject_cast<QLabel *>(cell))
        label->setText(value);
    else if (auto *label = cell->findChild<QLabel *>())
        label->setText(value);
}

void ObjectInspector::ShowHeader()
{
    if (FObjects.isEmpty()) {
        FHeader->clear();
        return;
    }
    if (FObjects.size() != 1) {
        FHeader->setText(tr("%n components selected", nullptr, int(FObjects.size())));
        return;
    }
    QObject *object = FObjects.first();
    // The component was deleted since Inspect; the header keeps its last text.
    if (!object)
        return;
    const QString kind =
        FIsForm ? tr("form") : QString::fromLatin1(object->metaObject()->className());
    // Passing both texts in one call keeps a "%2" inside the object name from being replaced.
    FHeader->setText(QStringLiteral("%1: %2").arg(object->objectName(), kind));
}

void ObjectInspector::RefreshValues()
{
    // A new Name shows in the header too.
    ShowHeader();
    // All rows are reread, not just the edited one, because setting one property may change
    // others.
    for (int row = 0; row < FTable->rowCount(); ++row)
        ShowValue(row);
}

void ObjectInspector::Commit(int row, const QString &text)
{
    TPropertyEditor &editor = *FEditors.at(size_t(row));
    try {
        // The step lives only as long as the try block, so it has ended, normally or by unwinding,
        // before the error is handled and the values are read back.
        const DesignStep step(FDesigner, tr("Set %1").arg(editor.GetName()));
        editor.SetValue(text);
    } catch (...) {
        HandleEventException();
    }
    // A refused value goes back to what the property holds.
    RefreshValues();
}

void ObjectInspector::RunEdit(int row)
{
    TPropertyEditor &editor = *FEditors.at(size_t(row));
    // An exception from the package's editor reaches the designer's exception reporting.
    try {
        // A dialog that was closed without a change still marks the form changed, as it always
        // has; the step then lets the user take that back too.
        const DesignStep step(FDesigner, tr("Edit %1").arg(editor.GetName()), true);
        editor.Edit();
    } catch (...) {
        HandleEventException();
    }
    RefreshValues();
}

QStringList ObjectInspector::PropertyNames() const
{
    QStringList names;
    for (const auto &editor : FEditors)
        names.append(editor->GetName());
    return names;
}

TPropertyEditor *ObjectInspector::Editor(const QString &name) const
{
    // The editor stays owned by FEditors, so the pointer is good only until the next Inspect. An
    // unknown name gives null.
    for (const auto &editor : FEditors) {
        if (editor->GetName() == name)
            return editor.get();
    }
    return nullptr;
}

QWidget *ObjectInspector::ValueWidget(const QString &name) const
{
    // An editor's position in FEditors is its table row, so the index found here serves for both.
    for (size_t row = 0; row < FEditors.size(); ++row) {
        if (FEditors[row]->GetName() == name)
            return FTable->cellWidget(int(row), 1);
    }
    return nullptr;
}
