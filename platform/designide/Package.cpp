/*
 * Describes this design-only package to its host: static tables of required packages and contained
 * units, gathered in one TPackageInfo that DECLARE_PACKAGE_INFO receives.
 */
#include "Package.h"
#include "PackageMeta.h"

namespace {

// PACKAGE_REQUIRES must be empty or end in a comma, because the closing nullptr follows it
// directly.
const char *const Requires[] = {PACKAGE_REQUIRES nullptr};
const char *const Contains[] = {"DesignIntf", "DesignEditors", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    PACKAGE_NAME,
    "Designer interface",
    Requires,
    Contains,
    pfDesignOnly,
    {PACKAGE_VERSION, PACKAGE_VERSION, "Designer interface", "Ovolan platform", PACKAGE_NAME},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
