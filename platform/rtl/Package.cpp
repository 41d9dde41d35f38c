#include "Package.h"

// The run-time library is a package like any other, so that the host can check a package's
// "requires" list against what it really loaded.

namespace {

const char *const Requires[] = {nullptr};
const char *const Contains[] = {"SysUtils", "Package", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    "rtl60",
    "Run-time library",
    Requires,
    Contains,
    0,
    {"1.0.0.0", "1.0.0.0", "Run-time library", "Ovolan platform", "rtl60"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
