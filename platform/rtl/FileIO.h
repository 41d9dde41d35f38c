#pragma once

#include "rtl60_export.h"

// Whole files read and written safely: the layouts, forms and pictures this product keeps are
// small enough to read at once, and a save must never leave a half-written file behind.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <limits>

// What a file was when it was last read or written, to tell before saving over it whether
// someone else changed it since: its size, its modification time and which file it is.
struct RTL60_EXPORT FileStamp
{
    bool Exists = false;
    qint64 Size = 0;
    qint64 ModifiedNs = 0;
    quint64 Device = 0;
    quint64 Inode = 0;

    bool operator==(const FileStamp &other) const
    {
        return Exists == other.Exists && Size == other.Size && ModifiedNs == other.ModifiedNs &&
               Device == other.Device && Inode == other.Inode;
    }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

// The stamp of the file a path names now, through symbolic links; Exists is false when there is
// none (or it cannot be looked at).
RTL60_EXPORT FileStamp StampOfFile(const QString &fileName);

// Reads a whole file of at most `maxSize` bytes. The file is opened before it is looked at, so
// that a path swapped for a pipe or device cannot block the read; directories, devices, pipes
// and larger files are refused unread. Raises EFileError "cannot read <what> '<file>': <reason>".
// `stamp`, when given, receives the stamp of the file that was read.
RTL60_EXPORT QByteArray ReadSmallFile(const QString &fileName, qint64 maxSize, const QString &what,
                                      FileStamp *stamp = nullptr);

// Writes `bytes` through a temporary file beside the target and renames it over the old one:
// on any error the old file is intact and no temporary file is left. Saving over a symbolic link
// writes its target; the old file's mode and, where permitted, its owner carry over, and the
// temporary file is never readable by more than the saved file will be. Its name is no longer
// than the target's (or 15 bytes), so it fits wherever the target's does. Past a file-size limit
// (ulimit -f) the save fails with "File too large" whatever the program does with SIGXFSZ, and
// the program's signal handling is left as it was. More than `maxSize` bytes (what the matching
// reader accepts) are refused before anything is written. Returns the stamp of the saved file.
// Raises EFileError "cannot save <what> '<file>': <reason>", the reason in the system's words
// where it has them.
//
// Not QSaveFile: that names its temporary file after the target with a suffix, too long beside
// a 255-byte name, keeps no owner, and lets SIGXFSZ kill a program that did not ignore it.
RTL60_EXPORT FileStamp WriteFileAtomically(const QString &fileName, const QByteArray &bytes,
                                           const QString &what,
                                           qint64 maxSize = std::numeric_limits<qint64>::max());

// Writes `bytes` to an open stream (standard output, perhaps redirected to a file) and flushes
// it. Past a file-size limit (ulimit -f) the write fails with "File too large", as a save does,
// instead of the system killing the program. Raises EFileError "cannot write <what>: <reason>".
RTL60_EXPORT void WriteToStream(std::FILE *stream, const QByteArray &bytes, const QString &what);
