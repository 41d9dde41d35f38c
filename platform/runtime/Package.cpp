/*
 * Describes the run-time package in constant tables and hands them to DECLARE_PACKAGE_INFO.
 */
#include "Package.h"
#include "PackageMeta.h"

namespace {

// PACKAGE_REQUIRES must be empty or end in a comma, as nullptr follows directly.
const char *const Requires[] = {PACKAGE_REQUIRES nullptr};
const char *const Contains[] = {"KeyModel", "KlyFormat", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    PACKAGE_NAME,
    "TOvolan component run-time package",
    Requires,
    Contains,
    pfRunOnly,
    {PACKAGE_VERSION, PACKAGE_VERSION, "TOvolan component", "TOvolan", PACKAGE_NAME},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
