// A package whose registration puts a class on the palette and then raises.
#include "DesignIntf.h"
#include "Package.h"
#include "SysUtils.h"

#include <QFrame>

namespace {

void Register()
{
    RegisterComponents(QStringLiteral("Broken"), {ComponentClass<QFrame>()});
    throw Exception(QStringLiteral("registration failed on purpose"));
}

const char *const Requires[] = {"designide60", "rtl60", nullptr};
const char *const Contains[] = {"BrokenReg", nullptr};
const TPackageRegistration Registrations[] = {{"BrokenReg", &Register}, {nullptr, nullptr}};
const TPackageInfo Info = {PackageInfoVersion,
                           "RaisingRegistration",
                           "raises while registering",
                           Requires,
                           Contains,
                           0,
                           {"1.0.0.0", "1.0.0.0", "", "", ""},
                           Registrations};

} // namespace

DECLARE_PACKAGE_INFO(Info)
