#include "Package.h"

namespace {

const char *const Requires[] = {"vcl60", "rtl60", nullptr};
const char *const Contains[] = {"DesignIntf", "DesignEditors", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    "designide60",
    "Designer interface",
    Requires,
    Contains,
    pfDesignOnly,
    {"1.0.0.0", "1.0.0.0", "Designer interface", "Ovolan platform", "designide60"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
