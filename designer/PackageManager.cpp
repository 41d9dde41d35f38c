/*
 * Opens shared libraries as designer packages and registers what they contain, with required
 * packages going first. LoadPackages collects the paths and opens each through OpenCandidate,
 * which turns away broken libraries and modules already taken; the rest wait in a pending list.
 * RegisterReady moves packages from there to FPackages as their requirements are met, and
 * DropUnmet reports and closes those left over. Registrations go into the shared TDesignRegistry,
 * which Listing reads back. A failure adds a message to FErrors and does not stop the other
 * packages.
 */
#include "PackageManager.h"

#include "DesignIntf.h"
#include "Forms.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>
#include <algorithm>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace {

QStringList StringList(const char *const *list)
{
    QStringList result;
    // The list ends at a null entry, and a null list counts as empty.
    for (; list && *list; ++list)
        result.append(QString::fromUtf8(*list));
    return result;
}

QByteArray ElfHeader(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file shorter than the header gives fewer bytes and an unreadable one gives none, so
    // callers must check the size before indexing.
    return file.read(sizeof(Elf64_Ehdr));
}

bool IsElf(const QByteArray &header)
{
    return header.startsWith(QByteArray(ELFMAG, SELFMAG));
}

QString MachineName(quint16 machine)
{
    switch (machine) {
    case EM_386:
        return QStringLiteral("x86 (32-bit)");
    case EM_X86_64:
        return QStringLiteral("x86-64");
    case EM_ARM:
        return QStringLiteral("ARM (32-bit)");
    case EM_AARCH64:
        return QStringLiteral("AArch64");
    case EM_RISCV:
        return QStringLiteral("RISC-V");
    case EM_PPC64:
        return QStringLiteral("64-bit PowerPC");
    case EM_S390:
        return QStringLiteral("IBM Z");
    case EM_MIPS:
        return QStringLiteral("MIPS");
    default:
        return QCoreApplication::translate("PackageManager", "machine type %1").arg(machine);
    }
}

quint16 Machine(const QByteArray &header)
{
    // The machine type takes bytes 18 and 19 in both 32-bit and 64-bit headers, so the caller must
    // have at least 20 bytes. The cast to quint8 comes first because a byte such as 0xB7 may be a
    // negative char and would otherwise widen to 0xFFB7.
    const auto low = quint16(quint8(header.at(18)));
    const auto high = quint16(quint8(header.at(19)));
    // Byte 18 is the low half in a little-endian file and the high half in a big-endian one: 3E 00
    // in the first gives 62, x86-64, and 00 16 in the second gives 22, IBM Z.
    return header.at(EI_DATA) == ELFDATA2MSB ? quint16(low << 8 | high) : quint16(high << 8 | low);
}

// The loader answers a library built for another machine with "No such file or directory" (on
// a search path it would go on looking), so the header is read here to say what it is instead.
// Empty when the library suits this program, or when this program's own header is unreadable.
QString ForeignLibraryReason(const QByteArray &header)
{
    // The running program's own header is the measure to compare with; it is read on the first
    // call and kept.
    static const QByteArray own = ElfHeader(QStringLiteral("/proc/self/exe"));
    // Twenty bytes reach just past the machine type. With less to go on no reason is given, and
    // dlopen decides.
    if (!IsElf(own) || own.size() < 20 || header.size() < 20)
        return QString();
    // Word size is compared before the machine type, so a 32-bit x86 library in an x86-64 designer
    // is reported as 32-bit against 64-bit.
    if (header.at(EI_CLASS) != own.at(EI_CLASS)) {
        auto bits = [](char elfClass) {
            return elfClass == ELFCLASS32 ? QStringLiteral("32-bit") : QStringLiteral("64-bit");
        };
        return QCoreApplication::translate("PackageManager",
                                           "the library is %1 and this designer is %2")
            .arg(bits(header.at(EI_CLASS)), bits(own.at(EI_CLASS)));
    }
    if (header.at(EI_DATA) != own.at(EI_DATA))
        return QCoreApplication::translate("PackageManager",
                                           "the library is for a machine of the other byte order");
    if (Machine(header) != Machine(own))
        return QCoreApplication::translate(
                   "PackageManager", "the library is built for %1, but this designer runs on %2")
            .arg(MachineName(Machine(header)), MachineName(Machine(own)));
    return QString();
}

// dlsym searches the library's dependencies too, so a library without an entry point would
// otherwise answer with the one of a package it links to.
bool DefinedInLibrary(void *handle, void *symbol)
{
    link_map *own = nullptr;
    // dlinfo answers 0 on success, while dladdr1 below answers 0 on failure. Either failure counts
    // as not defined here, so the library is refused.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0)
        return false;
    Dl_info info;
    link_map *definedIn = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void **>(&definedIn), RTLD_DL_LINKMAP) == 0)
        return false;
    // The loader keeps one link_map for each loaded object, so comparing the pointers is enough.
    return definedIn == own;
}

QString FlagsText(unsigned flags)
{
    QStringList names;
    if (flags & pfNeverBuild)
        names << QStringLiteral("never-build");
    if (flags & pfDesignOnly)
        names << QStringLiteral("design-only");
    if (flags & pfRunOnly)
        names << QStringLiteral("run-only");
    // Several flags can be set at once and are joined, as in "never-build, design-only".
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

} // namespace

QStringList LoadedPackage::Requires() const
{
    return StringList(Info->Requires);
}

QStringList LoadedPackage::Contains() const
{
    return StringList(Info->Contains);
}

// No handle is closed here: the registry outlives this object, and the classes registered in it
// have their code in these libraries.
PackageManager::~PackageManager() = default;

void PackageManager::AddLoadError(const QString &fileName, const QString &reason)
{
    FErrors.append(tr("Cannot load package '%1': %2").arg(fileName, reason));
}

// Adds one error for each failure and closes the library again if it was already open. On success
// `candidate` holds an open handle that the caller must keep or close; on failure it is left
// untouched.
bool PackageManager::Open(const QString &fileName, LoadedPackage &candidate)
{
    const QFileInfo file(fileName);
    if (!file.exists()) {
        AddLoadError(fileName, tr("the file does not exist"));
        return false;
    }
    if (!file.isFile()) {
        AddLoadError(fileName, tr("it is not a file"));
        return false;
    }
    QFile probe(fileName);
    // An unreadable file is left to the loader to say why.
    const bool readable = probe.open(QIODevice::ReadOnly);
    const QByteArray header = readable ? probe.read(sizeof(Elf64_Ehdr)) : QByteArray();
    // Checked before dlopen so that a text file or other stray file gets a plain message instead
    // of the loader's.
    if (readable && !IsElf(header)) {
        AddLoadError(fileName, tr("the file is not a shared library"));
        return false;
    }
    if (const QString reason = ForeignLibraryReason(header); !reason.isEmpty()) {
        AddLoadError(fileName, reason);
        return false;
    }
    // RTLD_NOW resolves every function at once, so a missing one fails here with a message and not
    // later at its first call. RTLD_LOCAL keeps the package's symbols from being used to resolve
    // libraries loaded afterwards.
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        AddLoadError(
            fileName,
            tr("the library cannot be loaded (%1)").arg(QString::fromLocal8Bit(dlerror())));
        return false;
    }
    void *entry = dlsym(handle, PackageInfoEntryPoint);
    if (!entry || !DefinedInLibrary(handle, entry)) {
        AddLoadError(fileName, tr("the library has no package entry point %1")
                                   .arg(QString::fromLatin1(PackageInfoEntryPoint)));
        dlclose(handle);
        return false;
    }
    const TPackageInfo *info = reinterpret_cast<TGetPackageInfo>(entry)();
    // The version is tested before any other field is read, because the layout of the rest is only
    // known when it matches. A null info is reported as version 0.
    if (!info || info->InfoVersion != PackageInfoVersion) {
        AddLoadError(fileName, tr("the package was built for another designer interface "
                                  "(package info version %1, this designer reads %2)")
                                   .arg(info ? info->InfoVersion : 0)
                                   .arg(PackageInfoVersion));
        dlclose(handle);
        return false;
    }
    // Find, the requirements and the registry all go by module name, so a package without one
    // could not be tracked.
    if (!info->ModuleName || !*info->ModuleName) {
        AddLoadError(fileName, tr("the package has no module name"));
        dlclose(handle);
        return false;
    }
    candidate = {fileName, handle, info};
    return true;
}

bool PackageManager::Register(const LoadedPackage &candidate)
{
    const QString module = QString::fromUtf8(candidate.Info->ModuleName);
    TDesignRegistry &registry = TDesignRegistry::Instance();
    const TPackageRegistration *registration = candidate.Info->Registrations;
    // Each BeginPackage needs its EndPackage, on the failing path too, before another package
    // registers.
    registry.BeginPackage(module);
    // The array ends at an entry without a Register function; a null array means there is nothing
    // to register.
    for (; registration && registration->Register; ++registration) {
        try {
            registration->Register();
        } catch (...) {
            registry.EndPackage();
            // Take back whatever the package registered before it failed. Its library stays
            // loaded: objects it made may still run its code.
            registry.RemovePackage(module);
            AddLoadError(candidate.FileName, tr("the registration of unit %1 of package %2 "
                                                "raised: %3")
                                                 .arg(QString::fromUtf8(registration->UnitName),
                                                      module, CurrentExceptionMessage()));
            // The first unit that throws ends the package: later units are not run.
            return false;
        }
    }
    registry.EndPackage();
    return true;
}

void PackageManager::LoadPackages(const QStringList &directories, const QStringList &files)
{
    const QStringList fileNames = PackageFileNames(directories, files);
    // Paths from directories come first in the list and each named file adds exactly one, so the
    // difference is where the named ones start. With three libraries found and two named, the list
    // has five entries and indexes 0 to 2 come from directories.
    const qsizetype fromDirectories = fileNames.size() - files.size();

    QList<LoadedPackage> pending;
    qsizetype pendingFromDirectories = 0;
    QSet<QString> seenFiles;
    for (qsizetype n = 0; n < fileNames.size(); ++n) {
        const QString &fileName = fileNames.at(n);
        const QString canonical = QFileInfo(fileName).canonicalFilePath();
        // Resolving links catches one file reached by two paths, which is skipped without an
        // error. A missing file has an empty canonical path, so it is let through for Open to
        // report.
        if (!canonical.isEmpty() && seenFiles.contains(canonical))
            continue;
        seenFiles.insert(canonical);
        LoadedPackage candidate;
        if (!OpenCandidate(fileName, pending, candidate))
            continue;
        pending.append(candidate);
        // Counts only those that opened: if one of three directory libraries fails, this ends at 2
        // and the named packages start at index 2 of `pending`.
        pendingFromDirectories += n < fromDirectories;
    }

    // The designer's own packages first, so that one named by hand comes second in any clash.
    QList<LoadedPackage> fromFiles = pending.mid(pendingFromDirectories);
    pending.resize(pendingFromDirectories);
    RegisterReady(pending);
    // Directory packages still waiting get a second chance here, since a named package may provide
    // what they require.
    pending.append(fromFiles);
    RegisterReady(pending);
    // What is left lacks a requirement or is part of a circle: if A requires B and B requires A,
    // neither is ever ready and both are reported.
    for (const LoadedPackage &candidate : std::as_const(pending))
        DropUnmet(candidate);
}

QStringList PackageManager::PackageFileNames(const QStringList &directories,
                                             const QStringList &files)
{
    QStringList fileNames;
    for (const QString &directory : directories) {
        const QDir dir(directory);
        // Sorting by name keeps the load order the same from run to run.
        const QStringList entries =
            dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
        for (const QString &entry : entries)
            fileNames.append(dir.absoluteFilePath(entry));
    }
    // An absolute path keeps dlopen from searching the library path or the working directory.
    for (const QString &file : files)
        fileNames.append(QFileInfo(file).absoluteFilePath());
    return fileNames;
}

bool PackageManager::OpenCandidate(const QString &fileName, const QList<LoadedPackage> &pending,
                                   LoadedPackage &candidate)
{
    if (!Open(fileName, candidate))
        return false;
    // dlopen hands back the same handle for a library that is already open and counts one more
    // use. The dlclose below gives back only that extra use, so the registered package stays
    // loaded.
    const bool sameLibrary =
        std::any_of(FPackages.begin(), FPackages.end(),
                    [&](const LoadedPackage &p) { return p.Handle == candidate.Handle; });
    if (sameLibrary) {
        // Named again (by another path, say): it is loaded and registered already.
        dlclose(candidate.Handle);
        return false;
    }
    const QString module = candidate.ModuleName();
    QString loadedFrom;
    if (const LoadedPackage *loaded = Find(module))
        loadedFrom = loaded->FileName;
    // Packages waiting to be registered are not in FPackages yet, so Find alone would miss a clash
    // with one of them.
    for (const LoadedPackage &other : pending) {
        if (other.ModuleName() == module)
            loadedFrom = other.FileName;
    }
    // The first file to claim a module name keeps it, and the later one is reported and closed.
    if (!loadedFrom.isEmpty()) {
        AddLoadError(fileName,
                     tr("package %1 is already loaded from '%2'").arg(module, loadedFrom));
        dlclose(candidate.Handle);
        return false;
    }
    return true;
}

void PackageManager::DropUnmet(const LoadedPackage &candidate)
{
    QStringList missing;
    for (const QString &required : candidate.Requires()) {
        if (!Find(required))
            missing.append(required);
    }
    const QString text = missing.size() == 1 ? tr("package %1 requires %2, which is not loaded")
                                             : tr("package %1 requires %2, which are not loaded");
    AddLoadError(candidate.FileName,
                 text.arg(candidate.ModuleName(), missing.join(QStringLiteral(", "))));
    // Closing comes last because the module name and requirements are read through Info, which the
    // library supplied.
    dlclose(candidate.Handle);
}

void PackageManager::RegisterReady(QList<LoadedPackage> &pending)
{
    // Each round takes the packages whose requirements are all registered.
    bool progress = true;
    // Stops after a round that takes nothing, so whatever remains has at least one requirement
    // unmet. If B requires A and comes first, round one passes over B and registers A, and round
    // two registers B.
    while (progress && !pending.isEmpty()) {
        progress = false;
        for (int i = 0; i < pending.size();) {
            // A copy, because the entry is removed from the list before it is used.
            const LoadedPackage candidate = pending.at(i);
            bool ready = true;
            for (const QString &required : candidate.Requires())
                ready = ready && Find(required);
            if (!ready) {
                ++i;
                continue;
            }
            // Removed before registering, so a package that fails is not tried again. The index
            // stays put, as the next entry moves into this place.
            pending.removeAt(i);
            progress = true;
            // A package that failed stays out of FPackages, so those that require it never become
            // ready and end up in DropUnmet.
            if (Register(candidate))
                FPackages.append(candidate);
        }
    }
}

const LoadedPackage *PackageManager::Find(const QString &moduleName) const
{
    // Sees registered packages only, not pending ones. The pointer is into FPackages and may
    // dangle once another package is appended.
    for (const LoadedPackage &package : FPackages) {
        if (package.ModuleName() == moduleName)
            return &package;
    }
    return nullptr;
}

QString PackageManager::Listing() const
{
    QString text;
    QTextStream out(&text);
    const TDesignRegistry &registry = TDesignRegistry::Instance();
    for (const LoadedPackage &package : FPackages) {
        const TPackageInfo &info = *package.Info;
        out << package.ModuleName() << ": " << QString::fromUtf8(info.Description) << "\n";
        out << "  version " << QString::fromUtf8(info.Version.FileVersion) << " ("
            << QString::fromUtf8(info.Version.FileDescription) << "; product "
            << QString::fromUtf8(info.Version.ProductName) << " "
            << QString::fromUtf8(info.Version.ProductVersion) << ")\n";
        out << "  file " << package.FileName << "\n";
        const QStringList requires = package.Requires();
        out << "  requires "
            << (requires.isEmpty() ? QStringLiteral("nothing") : requires.join(", ")) << "\n";
        out << "  contains " << package.Contains().join(", ") << "\n";
        out << "  flags " << FlagsText(info.Flags) << "\n";
        // The registry holds the entries of all packages, so they are filtered by module name, and
        // a page where this package has nothing is left out.
        for (const QString &page : registry.Pages()) {
            QStringList classes;
            for (const TPaletteEntry &entry : registry.GetPaletteEntries()) {
                if (entry.Page == page && entry.Package == package.ModuleName())
                    classes.append(entry.Class.ClassName());
            }
            if (!classes.isEmpty())
                out << "  palette page \"" << page << "\": " << classes.join(", ") << "\n";
        }
        // An editor registered without a component class or property name applies to any, and is
        // printed that way.
        for (const TPropertyEditorEntry &entry : registry.GetPropertyEditors()) {
            if (entry.Package != package.ModuleName())
                continue;
            out << "  property editor " << entry.EditorClass.ClassName << ": type "
                << QString::fromLatin1(entry.PropertyType.name()) << ", class "
                << (entry.ComponentClass ? QString::fromLatin1(entry.ComponentClass->className())
                                         : QStringLiteral("any"))
                << ", property "
                << (entry.PropertyName.isEmpty() ? QStringLiteral("any") : entry.PropertyName)
                << "\n";
        }
    }
    return text;
}

QString DefaultPackageDirectory()
{
    // Built, the packages lie beside the designer; installed, in the prefix's lib folder.
    const QDir programs(QCoreApplication::applicationDirPath());
    // The presence of this one library decides which folder is taken; the program's own folder
    // wins if both have it.
    if (programs.exists(QStringLiteral("libOvolanDN6.so")))
        return programs.path();
    // The macro holds a path relative to the program's folder. cleanPath folds the dots, as from
    // /usr/bin/../lib to /usr/lib.
    const QString installed =
        QDir::cleanPath(programs.filePath(QStringLiteral(OVOLAN_PACKAGES_FROM_PROGRAMS)));
    if (QFileInfo::exists(installed + QStringLiteral("/libOvolanDN6.so")))
        return installed;
    // With the library in neither place the program's folder is still returned, so the caller gets
    // a path but may find no packages there.
    return programs.path();
}
