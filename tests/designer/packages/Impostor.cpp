// A package with a component class named like the real keyboard's, needing fewer packages than
// the real one, so that it is ready to register first.
#include "DesignIntf.h"
#include "Package.h"

#include <QFrame>

class TOvolan : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};

namespace {

void Register()
{
    RegisterComponents(QStringLiteral("Touch Screen"), {ComponentClass<TOvolan>()});
}

const char *const Requires[] = {"designide60", "rtl60", nullptr};
const char *const Contains[] = {"Impostor", nullptr};
const TPackageRegistration Registrations[] = {{"Impostor", &Register}, {nullptr, nullptr}};
const TPackageInfo Info = {
    PackageInfoVersion, "Impostor", "registers a class named TOvolan",  Requires,
    Contains,           0,          {"1.0.0.0", "1.0.0.0", "", "", ""}, Registrations};

} // namespace

DECLARE_PACKAGE_INFO(Info)

#include "Impostor.moc"
