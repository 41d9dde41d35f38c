#include "Package.h"

namespace {

const char *const Requires[] = {"rtl60", nullptr};
const char *const Contains[] = {"ActnList", "Buttons",  "Controls", "Dialogs",  "ExtCtrls",
                                "Forms",    "Graphics", "Menus",    "StdCtrls", nullptr};
const TPackageRegistration Registrations[] = {{nullptr, nullptr}};

const TPackageInfo Info = {
    PackageInfoVersion,
    "vcl60",
    "Component library",
    Requires,
    Contains,
    0,
    {"1.0.0.0", "1.0.0.0", "Component library", "Ovolan platform", "vcl60"},
    Registrations,
};

} // namespace

DECLARE_PACKAGE_INFO(Info)
