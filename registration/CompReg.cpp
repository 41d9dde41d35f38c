#include "CompReg.h"

#include "DesignEditors.h"
#include "DesignIntf.h"
#include "JsonText.h"
#include "KeyModel.h"
#include "KlyFormat.h"
#include "LayoutProperty.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace {

// Form files hold a key collection inline, as the keys of a layout file.
TPropertyStreamer KeysStreamer()
{
    TPropertyStreamer streamer;
    streamer.Write = [](const QVariant &value) -> QJsonValue {
        const TKeyCollection *keys = value.value<TKeyCollection *>();
        return keys ? KeysToJson(*keys) : QJsonArray();
    };
    streamer.Read = [](QObject *component, const QMetaProperty &property, const QJsonValue &value) {
        if (!value.isArray())
            throw Exception(QCoreApplication::translate("CompReg", "must be a list of keys"));
        // A key that fails raises before anything changes; the component gets a list read whole.
        TKeyCollection keys;
        keys.ReplaceKeys(KeysFromJson(value.toArray()));
        // The component copies the keys into the collection it owns.
        property.write(component, QVariant::fromValue(&keys));
    };
    streamer.DuplicateText = [](const EJsonDuplicate &duplicate, size_t step) {
        return step < duplicate.Path.size() && duplicate.Path[step].Index >= 0
                   ? DuplicateInKeys(duplicate, step)
                   : QString();
    };
    return streamer;
}

} // namespace

namespace Compreg {

void Register()
{
    RegisterComponents(QStringLiteral("Touch Screen"), {ComponentClass<TOvolan>()});
    RegisterPropertyEditor(QMetaType::fromType<TKeyCollection *>(), &TOvolan::staticMetaObject,
                           QStringLiteral("Keys"),
                           PropertyEditorClass<TLayoutProperty>("TLayoutProperty"));
    // Keys of the physical keyboard are Qt::Key numbers; a person names them.
    for (const char *property : {"ScanSwitchKey", "ScanStepKey"})
        RegisterPropertyEditor(QMetaType::fromType<int>(), &TOvolan::staticMetaObject,
                               QLatin1String(property),
                               PropertyEditorClass<TKeyProperty>("TKeyProperty"));
    RegisterPropertyStreamer(QMetaType::fromType<TKeyCollection *>(), KeysStreamer());
    RegisterTypingComponent(&TOvolan::staticMetaObject);
}

} // namespace Compreg
