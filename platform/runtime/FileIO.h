#pragma once

#include "ovolanrt6_export.h"

// Whole files read and written safely: the layouts, forms and pictures this product keeps are
// small enough to read at once, and a save must never leave a half-written file behind.

#include <QByteArray>
#include <QString>

#include <limits>

// Reads a whole file of at most `maxSize` bytes. The file is opened before it is looked at, so
// that a path swapped for a pipe or device cannot block the read; directories, devices, pipes
// and larger files are refused unread. Raises EFileError "cannot read <what> '<file>': <reason>".
OVOLANRT6_EXPORT QByteArray ReadSmallFile(const QString &fileName, qint64 maxSize,
                                          const QString &what);

// Writes `bytes` through a temporary file beside the target and renames it over the old one:
// on any error the old file is intact. Saving over a symbolic link writes its target; the old
// file's mode and, where permitted, its owner carry over. More than `maxSize` bytes (what the
// matching reader accepts) are refused before anything is written. Raises EFileError
// "cannot save <what> '<file>': <reason>", the reason in the system's words where it has them.
OVOLANRT6_EXPORT void WriteFileAtomically(const QString &fileName, const QByteArray &bytes,
                                          const QString &what,
                                          qint64 maxSize = std::numeric_limits<qint64>::max());

// Past a file-size limit (ulimit -f) the system kills a writing process unless it ignores
// SIGXFSZ; ignored, the write fails with EFBIG and the save can report it. Programs call this
// first thing in main.
OVOLANRT6_EXPORT void IgnoreFileSizeSignal();
