#pragma once

#include "FileIO.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaProperty>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class DesignSurface;
class QWidget;

// Form files: UTF-8 JSON holding the form and its components with their published properties;
// a key collection is stored inline in the layout files' schema:
//
//     {"format": "ovolan-form", "version": 1,
//      "form": {"name": "Form1", "caption": "Form1", "width": 640, "height": 480},
//      "components": [{"class": "TOvolan", "name": "Ovolan1", "left": 8, "top": 8,
//                      "width": 600, "height": 200, "properties": {"Keys": [...]}}]}
//
// Unknown fields are ignored, but a property the component's class does not publish is an error,
// since saving the form again would lose it.
//
// Reading checks the whole file and builds a new form from it, so a file that fails leaves
// nothing behind; writing is atomic. Every error raises EFileError naming the file. `stamp`
// receives the stamp of the file read; writing returns the stamp of the file written.
std::unique_ptr<DesignSurface> ReadFormFile(const QString &fileName, FileStamp *stamp = nullptr);
FileStamp WriteFormFile(const QString &fileName, const DesignSurface &form);

// `withHistory` false gives a form with no undo history at all, to take its components from: the
// history's start holds every component written out.
std::unique_ptr<DesignSurface> FormFromJson(const QByteArray &data, const QString &fileName,
                                            bool withHistory = true);
QByteArray FormToJson(const DesignSurface &form);

// A form file's JSON checked but for its components, which are still to be read.
struct FormJson
{
    QString Name;
    QString Caption;
    int Width = 640;
    int Height = 480;
    QJsonArray Components;
};
FormJson ReadFormJson(const QByteArray &data, const QString &fileName);
// Makes `read`'s components on `form`, after its own, with every check a form file's get, and
// empties read.Components as it goes; `made` is called with each as soon as it is on the form.
// Refused, what it made stays on the form for the caller to take off.
QList<QWidget *> ReadComponents(DesignSurface &form, FormJson &read, const QString &fileName,
                                const std::function<void(QWidget *)> &made = {});

// One component as a form file holds it, and back onto `form` on top of the others (its name must
// be free there); undo and the clipboard carry components this way. `names`, when given, holds
// the names taken on the form, case-folded, and receives the new one: making many components
// then costs no search of the form for each.
QJsonObject ComponentToJson(const QWidget &component);
QWidget *ComponentFromJson(DesignSurface &form, const QJsonObject &object);
QWidget *ComponentFromJson(DesignSurface &form, const QJsonObject &object, QSet<QString> &names);
// Writes many components as ComponentToJson does. What a component has as the one of its class
// written before it had is shared with that one's JSON: copies pasted, or keyboards left as they
// were placed, then take their properties' memory once, and writing them builds only what differs.
class ComponentWriter
{
public:
    QJsonObject Write(const QWidget &component);

private:
    struct TWritten
    {
        QList<QMetaProperty> Published;
        // The last component's properties, and the first component's JSON.
        QJsonObject Properties;
        QJsonObject Object;
    };
    QHash<const QMetaObject *, TWritten> FClasses;
};

// The names taken on `form`, its own included, case-folded as the designer compares them.
QSet<QString> TakenNames(const DesignSurface &form);

// The most components a form holds: forms and pastes beyond are refused. Qt paints sibling
// widgets by recursion, one level each, and overflows the stack at about 29,000 of them.
constexpr int MaxFormComponents = 10000;

// Form files larger than this are neither read nor written.
constexpr qint64 MaxFormFileSize = 64 * 1024 * 1024;
