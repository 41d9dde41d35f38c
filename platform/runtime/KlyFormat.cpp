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
    ReplaceKeys(std::move(keys));
}
