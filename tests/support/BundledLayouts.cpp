/*
 * Gathers keyboards from three kinds of example file into one list: .kly files first, then the
 * Keys arrays of JSON forms, then the KeysLayout properties of one .ui form. Whatever the format,
 * the keys end up in Add(), which gives them a collection of their own. An exception on the way
 * discards what was gathered so far.
 */
#include "BundledLayouts.h"

#include "KlyFormat.h"
#include "SysUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QXmlStreamReader>

namespace {

// Throws instead of returning empty bytes, so a file that cannot be opened is not mistaken for an
// empty one.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read '%1'").arg(path));
    return file.readAll();
}

// Takes the keys by value and moves them on, so the new collection becomes their owner.
void Add(std::vector<TBundledLayout> &layouts, const QString &name, TKeyList keys)
{
    auto collection = std::make_unique<TKeyCollection>();
    collection->ReplaceKeys(std::move(keys));
    layouts.push_back({name, std::move(collection)});
}

} // namespace

std::vector<TBundledLayout> BundledLayouts()
{
    std::vector<TBundledLayout> layouts;
    const QString sources = qEnvironmentVariable("OVOLAN_SOURCE_DIR");
    if (sources.isEmpty())
        return layouts;
    const QDir examples(sources + QStringLiteral("/examples"));
    for (const QString &file : examples.entryList({QStringLiteral("*.kly")}, QDir::Files))
        Add(layouts, file, LayoutFromBytes(ReadAll(examples.filePath(file))));

    // Our designer's forms hold each keyboard's keys inline.
    for (const QString &file : examples.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonArray components =
            QJsonDocument::fromJson(ReadAll(examples.filePath(file)))[QLatin1String("components")]
                .toArray();
        for (const QJsonValue component : components) {
            const QJsonValue keys = component[QLatin1String("properties")][QLatin1String("Keys")];
            // A form also holds components that are not keyboards; having a Keys array is what
            // tells them apart.
            if (keys.isArray())
                Add(layouts, file + QLatin1Char(' ') + component[QLatin1String("name")].toString(),
                    KeysFromJson(keys.toArray()));
        }
    }

    // Qt Designer's forms hold them as layout bytes.
    const QString uiFile = QStringLiteral("consumer/TypingForm.ui");
    QXmlStreamReader xml(ReadAll(examples.filePath(uiFile)));
    while (!xml.atEnd()) {
        xml.readNext();
        // The order of the conditions matters: the last one moves the reader on to the element
        // holding the value, and may do so only once the property's name has matched.
        if (xml.isStartElement() && xml.name() == QLatin1String("property") &&
            xml.attributes().value(QLatin1String("name")) == QLatin1String("KeysLayout") &&
            xml.readNextStartElement())
            Add(layouts, uiFile, LayoutFromBytes(xml.readElementText().toUtf8()));
    }
    // A parse error also ends the loop above, so it has to be told apart from the real end here.
    if (xml.hasError())
        throw Exception(QStringLiteral("cannot read '%1': %2").arg(uiFile, xml.errorString()));
    return layouts;
}
