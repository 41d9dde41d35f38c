#pragma once

#include "Package.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

// A package library the designer opened, and once its registration ran, keeps loaded.
struct LoadedPackage
{
    QString FileName;
    void *Handle = nullptr;
    const TPackageInfo *Info = nullptr;

    QString ModuleName() const { return QString::fromUtf8(Info->ModuleName); }
    QStringList Requires() const;
    QStringList Contains() const;
};

// Loads package libraries, checks what they require, runs their registration and keeps them
// loaded. A package that cannot be loaded is reported in Errors() and skipped; the others go on.
// Code is loaded only from the files and folders the caller names, never found on a search path.
class PackageManager
{
    Q_DECLARE_TR_FUNCTIONS(PackageManager)

public:
    PackageManager() = default;
    ~PackageManager();
    PackageManager(const PackageManager &) = delete;
    PackageManager &operator=(const PackageManager &) = delete;

    // Loads every "*.so" in `directories` and each of `files`, registering them in an order in
    // which every package comes after the packages it requires, and those of `directories`
    // before those of `files`: a package named by hand cannot take the place of one of the
    // designer's own. A clash is reported against the package that registered second.
    void LoadPackages(const QStringList &directories, const QStringList &files);

    const QList<LoadedPackage> &Packages() const { return FPackages; }
    const LoadedPackage *Find(const QString &moduleName) const;
    const QStringList &Errors() const { return FErrors; }

    // The packages and what they registered, as `ovolan-designer --packages` prints them.
    QString Listing() const;

private:
    // Every "*.so" of `directories`, then `files`, each as an absolute path.
    static QStringList PackageFileNames(const QStringList &directories, const QStringList &files);
    bool Open(const QString &fileName, LoadedPackage &candidate);
    // Opens `fileName` unless its library is loaded already; a module that is loaded or
    // pending from another file is reported and closed.
    bool OpenCandidate(const QString &fileName, const QList<LoadedPackage> &pending,
                       LoadedPackage &candidate);
    bool Register(const LoadedPackage &candidate);
    // Registers, in rounds, each of `pending` whose requirements are registered; what still
    // waits stays in `pending`.
    void RegisterReady(QList<LoadedPackage> &pending);
    // Reports which requirements of `candidate` never came and closes its library.
    void DropUnmet(const LoadedPackage &candidate);
    // Keeps the reason a package file was not loaded, for Errors().
    void AddLoadError(const QString &fileName, const QString &reason);

    QList<LoadedPackage> FPackages;
    QStringList FErrors;
};

// Where the designer's own packages are: beside the program as built, or in the lib folder
// of the prefix it is installed in.
QString DefaultPackageDirectory();
