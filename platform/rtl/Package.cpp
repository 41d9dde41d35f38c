#include "Package.h"
#include "PackageMeta.h"

// The run-time library is a package like any other, so that the host can check a package's
// "requires" list against what it really loaded.

namespace {

const char *const Requires[] = {PACKAGE_REQUIRES nullptr};
const char *const Contains[] = {"SysUtils", "Package", "FileIO", "JsonText", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    PACKAGE_NAME,
    "Run-time library",
    Requires,
    Contains,
    0,
    {PACKAGE_VERSION, PACKAGE_VERSION, "Run-time library", "Ovolan platform", PACKAGE_NAME},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
