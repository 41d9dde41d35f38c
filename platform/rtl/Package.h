#pragma once

#include "rtl60_export.h"

#include <QtGlobal>

// What every package library tells the host that loads it. The host looks up one plain C
// function, PackageInfoEntryPoint, in the library it opened and reads the table it returns, so a
// package needs no C++ name mangling or class layout in common with the host beyond this struct.
// Every string and list is static data of the package: it stays valid while the library is loaded.

// Bumped whenever TPackageInfo changes, so that a host refuses a package built against another.
constexpr int PackageInfoVersion = 1;

// The package's flags.
enum TPackageFlag : unsigned
{
    pfNeverBuild = 1, // never rebuilt implicitly by the host
    pfDesignOnly = 2, // only for the designer: never linked into a program
    pfRunOnly = 4, // only for programs: the designer loads it as a requirement, never installs it
};

struct RTL60_EXPORT TPackageVersion
{
    const char *FileVersion;
    const char *ProductVersion;
    const char *FileDescription;
    const char *ProductName;
    const char *InternalName;
};

// One unit's registration procedure, which the host calls once after loading the package.
struct RTL60_EXPORT TPackageRegistration
{
    const char *UnitName;
    void (*Register)();
};

struct RTL60_EXPORT TPackageInfo
{
    int InfoVersion; // PackageInfoVersion of the package's build
    const char *ModuleName;
    const char *Description;
    const char *const *Requires; // in the order the package lists them, nullptr-ended
    const char *const *Contains; // the package's units, nullptr-ended
    unsigned Flags;              // TPackageFlag bits
    TPackageVersion Version;
    const TPackageRegistration *Registrations; // in calling order, ended by {nullptr, nullptr}
};

using TGetPackageInfo = const TPackageInfo *(*)();

// The name of the function that DECLARE_PACKAGE_INFO defines in every package library.
constexpr const char *PackageInfoEntryPoint = "GetPackageInfoTable";

// Defines the package's entry point, returning `info` (a TPackageInfo with static storage).
// Use it once per library, in the package's own unit.
#define DECLARE_PACKAGE_INFO(info)                                                                 \
    extern "C" Q_DECL_EXPORT const TPackageInfo *GetPackageInfoTable()                             \
    {                                                                                              \
        return &(info);                                                                            \
    }
