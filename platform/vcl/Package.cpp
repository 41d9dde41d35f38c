/*
 * Describes the component library as a package through constant tables; its registration list
 * holds only the null end mark, so it registers nothing.
 */
#include "Package.h"
#include "PackageMeta.h"

namespace {

// PACKAGE_REQUIRES has to bring its own trailing comma, as nullptr follows it directly.
const char *const Requires[] = {PACKAGE_REQUIRES nullptr};
const char *const Contains[] = {"ActnList", "Buttons",  "Controls", "Dialogs",  "ExtCtrls",
                                "Forms",    "Graphics", "Menus",    "StdCtrls", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    PACKAGE_NAME,
    "Component library",
    Requires,
    Contains,
    0,
    {PACKAGE_VERSION, PACKAGE_VERSION, "Component library", "Ovolan platform", PACKAGE_NAME},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
