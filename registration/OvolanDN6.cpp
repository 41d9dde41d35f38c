// The package unit of OvolanDN6, the TOvolan component's design-time package.

#include "CompReg.h"
#include "Package.h"
#include "PackageMeta.h"

namespace {

// The macro supplies its own trailing comma; readers of the list stop at nullptr.
const char *const Requires[] = {PACKAGE_REQUIRES nullptr};
const char *const Contains[] = {"OvolanDN6", "KeyPropertiesF", "LayoutF",
                                "CompReg",   "LayoutProperty", nullptr};
// Pairs the unit's name with the function that registers its components; the null pair ends the
// list.
const TPackageRegistration Registrations[] = {{"CompReg", &Compreg::Register}, {nullptr, nullptr}};

// Holds pointers to the tables above, which therefore need static lifetime.
const TPackageInfo Info = {
    PackageInfoVersion,
    PACKAGE_NAME,
    "TOvolan component design time package",
    Requires,
    Contains,
    pfNeverBuild,
    {PACKAGE_VERSION, PACKAGE_VERSION, "TOvolan component", "TOvolan", "TOvolan"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
