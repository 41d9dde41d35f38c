// A package that requires one that is nowhere to be loaded.
#include "Package.h"

namespace {

bool Registered = false;
void Register()
{
    Registered = true;
}

const char *const Requires[] = {"rtl60", "NoSuchPackage", nullptr};
const char *const Contains[] = {"MissingRequirement", nullptr};
const TPackageRegistration Registrations[] = {{"MissingRequirement", &Register},
                                              {nullptr, nullptr}};
const TPackageInfo Info = {PackageInfoVersion,
                           "MissingRequirement",
                           "needs NoSuchPackage",
                           Requires,
                           Contains,
                           0,
                           {"1.0.0.0", "1.0.0.0", "", "", ""},
                           Registrations};

} // namespace

DECLARE_PACKAGE_INFO(Info)
