// The plugin Qt loads for QT_IM_MODULE=ovolan.

#include "InputContext.h"

#include <qpa/qplatforminputcontextplugin_p.h>

// Q_OBJECT in a .cpp needs the Plugin.moc include at the end, which brings in the generated
// meta-object code.
class TOvolanInputContextPlugin : public QPlatformInputContextPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QPlatformInputContextFactoryInterface_iid FILE "ovolan.json")
public:
    QPlatformInputContext *create(const QString &key, const QStringList &) override
    {
        // The match ignores case; another key gives nullptr.
        return key.compare(QLatin1String("ovolan"), Qt::CaseInsensitive) == 0
                   ? new TOvolanInputContext
                   : nullptr;
    }
};

#include "Plugin.moc"
