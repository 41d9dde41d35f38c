// The package unit of OvolanDN6, the TOvolan component's design-time package.

#include "CompReg.h"
#include "Package.h"

namespace {

const char *const Requires[] = {"OvolanRT6", "designide60", "rtl60", nullptr};
const char *const Contains[] = {"OvolanDN6", "KeyPropertiesF", "LayoutF",
                                "CompReg",   "LayoutProperty", nullptr};
const TPackageRegistration Registrations[] = {{"CompReg", &Compreg::Register}, {nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    "OvolanDN6",
    "TOvolan component design time package",
    Requires,
    Contains,
    pfNeverBuild,
    {"1.0.0.0", "1.0.0.0", "TOvolan component", "TOvolan", "TOvolan"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
