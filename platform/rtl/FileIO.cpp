#include "FileIO.h"

#include "SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString OpenReason(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("the file does not exist");
    case ELOOP:
        return QStringLiteral("its symbolic links form a loop (%1)").arg(SystemReason(error));
    default:
        return SystemReason(error);
    }
}

// Qt decodes a name that is not UTF-8 with U+FFFD in place of the bytes it could not read, and
// encoding that back names another file: refuse it rather than read or write the wrong one.
bool NameLostBytes(const QString &fileName)
{
    return fileName.contains(QChar::ReplacementCharacter);
}

const QString BadNameReason = QStringLiteral(
    "the file name is not valid UTF-8 (or holds U+FFFD); rename the file to open or save it");

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int Get() const { return FFd; }
    // Closes now, so that a late write error (a full disk over the network) is seen; 0 or errno.
    int Close()
    {
        const int result = ::close(FFd);
        FFd = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int FFd;
};

// Removes the temporary file of a save that did not get as far as renaming it.
class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (!Path.isEmpty())
            ::unlink(Path.constData());
    }
    QByteArray Path;
};

FileStamp StampOf(const struct stat &status)
{
    FileStamp stamp;
    stamp.Exists = true;
    stamp.Size = qint64(status.st_size);
    stamp.ModifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.Device = quint64(status.st_dev);
    stamp.Inode = quint64(status.st_ino);
    return stamp;
}

// Past a file-size limit the system sends SIGXFSZ to the thread that wrote, and by default that
// kills the program. Blocked in this thread while the file is written, the write fails with EFBIG
// instead; a signal raised meanwhile is taken back before the mask is restored, so the program
// never sees it and its own handling stays as it was.
class FileSizeSignalHeld
{
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&FSignal);
        sigaddset(&FSignal, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &FSignal, &FOld);
        sigset_t pending;
        sigpending(&pending);
        // A signal the program holds, or one already waiting, is the program's: left alone.
        FMine = !sigismember(&FOld, SIGXFSZ) && !sigismember(&pending, SIGXFSZ);
    }
    ~FileSizeSignalHeld()
    {
        sigset_t pending;
        if (FMine && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
            const timespec now{0, 0};
            while (sigtimedwait(&FSignal, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld &) = delete;
    FileSizeSignalHeld &operator=(const FileSizeSignalHeld &) = delete;

private:
    sigset_t FSignal;
    sigset_t FOld;
    bool FMine = false;
};

// A name for the temporary file beside `target` no longer than the target's own (or than 15
// bytes, which every file system takes): "." + the start of the name + "~" + six random letters.
QByteArray TemporaryName(const QByteArray &folder, const QByteArray &target)
{
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    const qsizetype length = qMax<qsizetype>(name.size(), 15);
    qsizetype keep = qMin<qsizetype>(name.size(), length - 8);
    // Cut between characters, not inside one.
    while (keep > 0 && keep < name.size() && (uchar(name.at(keep)) & 0xC0) == 0x80)
        --keep;
    static const char Letters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QByteArray random(6, '0');
    for (char &letter : random)
        letter = Letters[QRandomGenerator::global()->bounded(36)];
    return folder + '/' + '.' + name.left(keep) + '~' + random;
}

} // namespace

FileStamp StampOfFile(const QString &fileName)
{
    struct stat status;
    if (fileName.isEmpty() || NameLostBytes(fileName) ||
        ::stat(QFile::encodeName(fileName).constData(), &status) != 0)
        return FileStamp();
    return StampOf(status);
}

QByteArray ReadSmallFile(const QString &fileName, qint64 maxSize, const QString &what,
                         FileStamp *stamp)
{
    auto fail = [&](const QString &reason) {
        throw EFileError(QStringLiteral("cannot read %1 '%2': %3").arg(what, fileName, reason));
    };
    if (fileName.isEmpty())
        fail(QStringLiteral("no file name given"));
    if (NameLostBytes(fileName))
        fail(BadNameReason);
    // Open first, without blocking, and look at what was opened: a check of the path before
    // opening it could be answered by one file and the open by another, a pipe that never ends.
    FileDescriptor file(::open(QFile::encodeName(fileName).constData(),
                               O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.Get() < 0)
        fail(OpenReason(errno));
    struct stat status;
    if (::fstat(file.Get(), &status) != 0)
        fail(SystemReason(errno));
    if (S_ISDIR(status.st_mode))
        fail(QStringLiteral("it is a directory, not a file"));
    if (!S_ISREG(status.st_mode))
        fail(QStringLiteral("it is not a regular file"));
    if (status.st_size > maxSize)
        fail(QStringLiteral("the file is %1 bytes; at most %2 are read")
                 .arg(qint64(status.st_size))
                 .arg(maxSize));

    // One byte more than allowed tells a file that grew while it was read.
    const qint64 limit = maxSize + 1;
    QByteArray bytes;
    bytes.resize(qsizetype(qMin<qint64>(qint64(status.st_size) + 1, limit)));
    qint64 got = 0;
    while (got < limit) {
        if (got == bytes.size())
            bytes.resize(qsizetype(qMin<qint64>(limit, qint64(bytes.size()) * 2)));
        const ssize_t n = ::read(file.Get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(SystemReason(errno));
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxSize)
        fail(QStringLiteral("the file grew past %1 bytes while it was read").arg(maxSize));
    bytes.truncate(qsizetype(got));
    if (stamp)
        *stamp = StampOf(status);
    return bytes;
}

FileStamp WriteFileAtomically(const QString &fileName, const QByteArray &bytes, const QString &what,
                              qint64 maxSize)
{
    auto fail = [&](const QString &reason) {
        throw EFileError(QStringLiteral("cannot save %1 '%2': %3").arg(what, fileName, reason));
    };
    if (fileName.isEmpty())
        fail(QStringLiteral("no file name given"));
    if (NameLostBytes(fileName))
        fail(BadNameReason);
    if (bytes.size() > maxSize)
        fail(QStringLiteral("it would take %1 bytes, more than the %2 that can be read back; "
                            "nothing was written")
                 .arg(bytes.size())
                 .arg(maxSize));

    QByteArray target = QFile::encodeName(fileName);
    struct stat old;
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            fail(QStringLiteral("it is a directory"));
        // A device or pipe cannot be replaced atomically, and replacing it is never what was
        // meant.
        if (!S_ISREG(old.st_mode))
            fail(QStringLiteral("it is not a regular file"));
        // Saving over a link writes the file it points to, and leaves the link a link.
        struct stat link;
        if (::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char *resolved = ::realpath(target.constData(), nullptr);
            if (!resolved)
                fail(SystemReason(errno));
            target = resolved;
            std::free(resolved);
        }
        if (::access(target.constData(), W_OK) != 0)
            fail(errno == EACCES ? QStringLiteral("the file is read-only") : SystemReason(errno));
    } else if (errno == ELOOP) {
        fail(OpenReason(ELOOP));
    } else if (errno != ENOENT && errno != ENOTDIR) {
        fail(SystemReason(errno));
    } else {
        struct stat link;
        if (::lstat(target.constData(), &link) == 0)
            fail(QStringLiteral("it is a symbolic link to a file that does not exist"));
    }
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
    struct stat folderStatus;
    if (::stat(folder.constData(), &folderStatus) != 0 || !S_ISDIR(folderStatus.st_mode))
        fail(QStringLiteral("the folder '%1' does not exist").arg(QFile::decodeName(folder)));

    // A new file is made with the usual mode (the umask applies), which it keeps. In place of an
    // old one it is made for its owner alone and given the old file's owner and mode only then:
    // made with the old mode, it would be readable by the wrong group until the owner is set.
    const mode_t createMode = exists ? (old.st_mode & 0600) : 0666;
    TemporaryFile temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        const QByteArray path = TemporaryName(folder, target);
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd >= 0)
            temporary.Path = path;
        else if (errno == EACCES && exists)
            fail(QStringLiteral("the folder '%1' is read-only, so the file cannot be replaced "
                                "safely")
                     .arg(QFile::decodeName(folder)));
        else if (errno == EACCES)
            fail(QStringLiteral("the folder '%1' is read-only").arg(QFile::decodeName(folder)));
        else if (errno != EEXIST)
            fail(SystemReason(errno));
    }
    if (fd < 0)
        fail(QStringLiteral("no temporary file could be made beside it"));
    FileDescriptor file(fd);
    if (exists) {
        // Only root may give a file away; others keep their own ownership, as any editor does.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            fail(SystemReason(errno));
        // After fchown, which clears the set-user-id bits.
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            fail(SystemReason(errno));
    }
    const FileSizeSignalHeld held;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(SystemReason(errno));
        written += n;
    }
    // A file system that cannot sync (EINVAL) still holds what was written.
    if (::fsync(fd) != 0 && errno != EINVAL)
        fail(SystemReason(errno));
    struct stat saved;
    if (::fstat(fd, &saved) != 0)
        fail(SystemReason(errno));
    if (const int error = file.Close())
        fail(SystemReason(error));
    if (::rename(temporary.Path.constData(), target.constData()) != 0)
        fail(SystemReason(errno));
    temporary.Path.clear();
    return StampOf(saved);
}

void WriteToStream(std::FILE *stream, const QByteArray &bytes, const QString &what)
{
    const FileSizeSignalHeld held;
    const auto size = size_t(bytes.size());
    if (std::fwrite(bytes.constData(), 1, size, stream) != size || std::fflush(stream) != 0) {
        const int error = errno;
        std::clearerr(stream);
        throw EFileError(QStringLiteral("cannot write %1: %2").arg(what, SystemReason(error)));
    }
}
