// Layout files as a whole: which reader takes the bytes, and the keys handed over, saved and
// loaded. The fields of a key are described in KeyFields.cpp, read in KlyReader.cpp and
// KlyPlainReader.cpp and written in KlyWriter.cpp.

#include "KlyReaders.h"

#include "FileIO.h"
#include "SysUtils.h"

const char KlyFormatTag[] = "ovolan-keyboard-layout";

TKeyList LayoutFromBytes(const QByteArray &bytes)
{
    if (std::optional<TKeyList> keys = PlainLayoutFromBytes(bytes))
        return std::move(*keys);
    return DocumentLayoutFromBytes(bytes);
}

void TKeyCollection::SaveToFile(const QString &fileName) const
{
    WriteFileAtomically(fileName, LayoutToBytes(*this), QStringLiteral("layout"),
                        MaxLayoutFileSize);
}

void TKeyCollection::LoadFromFile(const QString &fileName)
{
    const QByteArray bytes = ReadSmallFile(fileName, MaxLayoutFileSize, QStringLiteral("layout"));
    TKeyList keys;
    try {
        keys = LayoutFromBytes(bytes);
    } catch (const Exception &e) {
        throw EFileError(QStringLiteral("cannot read layout '%1': %2").arg(fileName, e.Message()));
    }
    // What loads must save again: a file written tersely (defaults left out, \b for \u0008)
    // can take more bytes saved than read. Saved, texts take at most three times their bytes
    // read and a key at most 1 KiB besides; only a layout that might not fit is written to see.
    if (3 * qint64(bytes.size()) + 1024 * qint64(keys.size()) > MaxLayoutFileSize) {
        TKeyCollection check;
        check.ReplaceKeys(std::move(keys));
        const qint64 saved = LayoutToBytes(check).size();
        keys = check.TakeAllKeys();
        if (saved > MaxLayoutFileSize)
            throw EFileError(QStringLiteral("cannot read layout '%1': its keys would take %2 bytes "
                                            "saved, more than the %3 a layout file holds, so "
                                            "they could not be saved again")
                                 .arg(fileName)
                                 .arg(saved)
                                 .arg(MaxLayoutFileSize));
    }
    ReplaceKeys(std::move(keys));
}
