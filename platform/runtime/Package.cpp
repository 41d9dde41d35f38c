#include "Package.h"

namespace {

const char *const Requires[] = {"vcl60", "rtl60", nullptr};
const char *const Contains[] = {"KeyModel", "KlyFormat", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    "OvolanRT6",
    "TOvolan component run-time package",
    Requires,
    Contains,
    pfRunOnly,
    {"1.0.0.0", "1.0.0.0", "TOvolan component", "TOvolan", "OvolanRT6"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
