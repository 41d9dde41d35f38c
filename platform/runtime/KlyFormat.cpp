#include "KlyFormat.h"

#include "SysUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

const char KlyFormatTag[] = "ovolan-keyboard-layout";

namespace {

const char *const LevelNames[KeyLevelCount] = {"normal", "shift", "altGr"};

struct StyleName
{
    const char *name;
    TFontStyle style;
};
constexpr StyleName StyleNames[] = {
    {"bold", fsBold}, {"italic", fsItalic}, {"underline", fsUnderline}, {"strikeout", fsStrikeOut}};

QJsonObject FontToJson(const TFont &font)
{
    QJsonArray style;
    for (const StyleName &s : StyleNames)
        if (font.GetStyle() & s.style)
            style.append(QLatin1String(s.name));
    // Literal keys: a layout of thousands of keys would otherwise convert each name anew.
    return {
        {QStringLiteral("name"), font.GetName()},
        {QStringLiteral("height"), font.GetHeight()},
        {QStringLiteral("charset"), int(font.GetCharset())},
        {QStringLiteral("color"), ColorToString(font.GetColor())},
        {QStringLiteral("style"), style},
    };
}

// Where in the file a field is: the key's index and the part of the key, or the file itself.
// Spelt out only for an error, so that a good file costs no text for it.
struct Where
{
    int key = -1;
    const char *part = nullptr;

    QString Text() const
    {
        if (key < 0)
            return QString();
        QString text = QStringLiteral("key %1").arg(key);
        if (part)
            text += QStringLiteral(": ") + QLatin1String(part);
        return text;
    }
};

// Raises the error `what` of a field, named by where it is in the file.
[[noreturn]] void ThrowAt(const Where &where, const QString &what)
{
    const QString text = where.Text();
    throw Exception(text.isEmpty() ? what : text + QStringLiteral(": ") + what);
}

// Reads a whole number field within [low, high]; `fallback` when absent, unless required.
qint64 ReadInteger(const QJsonObject &object, const char *field, qint64 low, qint64 high,
                   const Where &where, bool required, qint64 fallback = 0)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined()) {
        if (required)
            ThrowAt(where, QStringLiteral("%1 is missing").arg(QLatin1String(field)));
        return fallback;
    }
    if (!value.isDouble())
        ThrowAt(where, QStringLiteral("%1 must be a whole number, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        ThrowAt(
            where,
            QStringLiteral("%1 %2 is not a whole number").arg(QLatin1String(field)).arg(number));
    if (number < double(low) || number > double(high))
        ThrowAt(where, QStringLiteral("%1 %2 is out of range %3..%4")
                           .arg(QLatin1String(field))
                           .arg(number, 0, 'g', 17)
                           .arg(low)
                           .arg(high));
    return qint64(number);
}

QString ReadText(const QJsonObject &object, const char *field, const Where &where)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined())
        return QString();
    if (!value.isString())
        ThrowAt(where, QStringLiteral("%1 must be a text, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    return value.toString();
}

QJsonObject ReadObject(const QJsonObject &object, const char *field, const Where &where)
{
    const QJsonValue value = object.value(QLatin1String(field));
    if (value.isUndefined())
        return QJsonObject();
    if (!value.isObject())
        ThrowAt(where, QStringLiteral("%1 must be an object, not %2")
                           .arg(QLatin1String(field), JsonTypeName(value)));
    return value.toObject();
}

void ReadFont(const QJsonObject &json, TFont &font, const Where &where)
{
    const Where fontWhere{where.key, "font"};
    if (json.contains(QLatin1String("name")))
        font.SetName(ReadText(json, "name", fontWhere));
    font.SetHeight(
        int(ReadInteger(json, "height", -1000, 1000, fontWhere, false, font.GetHeight())));
    font.SetCharset(
        TFontCharset(ReadInteger(json, "charset", 0, 255, fontWhere, false, font.GetCharset())));
    if (json.contains(QLatin1String("color"))) {
        try {
            font.SetColor(StringToColor(ReadText(json, "color", fontWhere)));
        } catch (const EConvertError &e) {
            ThrowAt(fontWhere, QStringLiteral("color ") + e.Message());
        }
    }
    const QJsonValue style = json.value(QLatin1String("style"));
    if (style.isUndefined())
        return;
    if (!style.isArray())
        ThrowAt(fontWhere, QStringLiteral("style must be a list, not %1").arg(JsonTypeName(style)));
    TFontStyles styles = 0;
    for (const QJsonValue &entry : style.toArray()) {
        bool known = false;
        for (const StyleName &s : StyleNames)
            if (entry.isString() && entry.toString() == QLatin1String(s.name)) {
                styles |= s.style;
                known = true;
            }
        if (!known)
            ThrowAt(
                fontWhere,
                QStringLiteral("style %1 is not one of bold, italic, underline, strikeout")
                    .arg(entry.isString() ? "'" + entry.toString() + "'" : JsonTypeName(entry)));
    }
    font.SetStyle(styles);
}

std::unique_ptr<TKey> KeyFromJson(const QJsonValue &value, int index)
{
    const Where where{index};
    if (!value.isObject())
        ThrowAt(where, QStringLiteral("must be an object, not %1").arg(JsonTypeName(value)));
    const QJsonObject json = value.toObject();
    auto key = std::make_unique<TKey>(
        TKeyType(ReadInteger(json, "type", 0, KeyTypeCount - 1, where, true)));
    constexpr qint64 low = std::numeric_limits<std::int32_t>::min();
    constexpr qint64 high = std::numeric_limits<std::int32_t>::max();
    key->Left = std::int32_t(ReadInteger(json, "left", low, high, where, true));
    key->Top = std::int32_t(ReadInteger(json, "top", low, high, where, true));
    key->Width = std::uint8_t(ReadInteger(json, "width", 0, MaxKeySize, where, true));
    key->Height = std::uint8_t(ReadInteger(json, "height", 0, MaxKeySize, where, true));
    for (int level = 0; level < KeyLevelCount; ++level) {
        const Where levelWhere{index, LevelNames[level]};
        const QJsonObject texts = ReadObject(json, LevelNames[level], where);
        key->SetKeyCaption(TKeyLevel(level), ReadText(texts, "caption", levelWhere));
        key->SetKeyValue(TKeyLevel(level), ReadText(texts, "value", levelWhere));
        key->LegendPlaces[level] =
            std::int8_t(ReadInteger(texts, "legendPlace", 0, 11, levelWhere, false, -1));
    }
    ReadFont(ReadObject(json, "font", where), key->Font, where);
    return key;
}

} // namespace

QString JsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a true/false value");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

QJsonObject KeyToJson(const TKey &key)
{
    QJsonObject json{
        {QStringLiteral("type"), int(key.KeyType)},
        {QStringLiteral("left"), key.Left},
        {QStringLiteral("top"), key.Top},
        {QStringLiteral("width"), int(key.Width)},
        {QStringLiteral("height"), int(key.Height)},
        {QStringLiteral("font"), FontToJson(key.Font)},
    };
    for (int level = 0; level < KeyLevelCount; ++level) {
        QJsonObject texts{{QStringLiteral("caption"), key.GetKeyCaption(TKeyLevel(level))},
                          {QStringLiteral("value"), key.GetKeyValue(TKeyLevel(level))}};
        // Written only where raw data gave one, so that other layouts keep their bytes.
        if (key.LegendPlaces[level] >= 0)
            texts.insert(QStringLiteral("legendPlace"), key.LegendPlaces[level]);
        json.insert(QLatin1String(LevelNames[level]), texts);
    }
    return json;
}

QJsonArray KeysToJson(const TKeyCollection &keys)
{
    QJsonArray array;
    for (int i = 0; i < keys.GetCount(); ++i)
        array.append(KeyToJson(*keys.GetItem(i)));
    return array;
}

TKeyList KeysFromJson(const QJsonArray &keys)
{
    TKeyList result;
    result.reserve(size_t(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        result.push_back(KeyFromJson(keys.at(i), i));
    return result;
}

QByteArray LayoutToBytes(const TKeyCollection &keys)
{
    const QJsonObject root{
        {"format", QLatin1String(KlyFormatTag)},
        {"version", KlyFormatVersion},
        {"keys", KeysToJson(keys)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

qsizetype FirstInvalidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        // Layouts are mostly ASCII: skip it a word at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        int extra;
        char32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return i;
        }
        char32_t code = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return i;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return -1;
}

QJsonDocument ParseJson(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        throw Exception(QStringLiteral("the file is empty"));
    const qsizetype bad = FirstInvalidUtf8(bytes);
    if (bad >= 0)
        throw Exception(QStringLiteral("invalid UTF-8 at byte %1").arg(bad));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        const QByteArray before = bytes.left(error.offset);
        const int line = int(before.count('\n')) + 1;
        const int column = int(error.offset - (before.lastIndexOf('\n') + 1)) + 1;
        throw Exception(QStringLiteral("not valid JSON: %1 at line %2, column %3")
                            .arg(error.errorString())
                            .arg(line)
                            .arg(column));
    }
    return document;
}

TKeyList LayoutFromBytes(const QByteArray &bytes)
{
    const QJsonDocument document = ParseJson(bytes);
    if (!document.isObject())
        throw Exception(QStringLiteral("not a keyboard layout: the file holds no JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QLatin1String("format"));
    if (format.toString() != QLatin1String(KlyFormatTag))
        throw Exception(format.isUndefined()
                            ? QStringLiteral("not a keyboard layout: it has no format tag")
                            : QStringLiteral("not a keyboard layout: its format is '%1', not '%2'")
                                  .arg(format.isString() ? format.toString() : JsonTypeName(format),
                                       QLatin1String(KlyFormatTag)));
    const qint64 version =
        ReadInteger(root, "version", 1, std::numeric_limits<int>::max(), Where(), true);
    if (version > KlyFormatVersion)
        throw Exception(QStringLiteral("the layout has version %1, newer than this program reads "
                                       "(%2); open it with a newer version")
                            .arg(version)
                            .arg(KlyFormatVersion));
    const QJsonValue keys = root.value(QLatin1String("keys"));
    if (!keys.isArray())
        throw Exception(QStringLiteral("keys must be a list, not %1").arg(JsonTypeName(keys)));
    return KeysFromJson(keys.toArray());
}

void ReplaceKeys(TKeyCollection &target, TKeyList keys)
{
    QList<TKey *> owned;
    owned.reserve(qsizetype(keys.size()));
    for (std::unique_ptr<TKey> &key : keys)
        owned.append(key.release());
    target.ReplaceKeys(std::move(owned));
}

QByteArray ReadSmallFile(const QString &fileName, qint64 maxSize, const QString &what)
{
    auto fail = [&](const QString &reason) {
        throw EFileError(QStringLiteral("cannot read %1 '%2': %3").arg(what, fileName, reason));
    };
    const QFileInfo info(fileName);
    if (fileName.isEmpty())
        fail(QStringLiteral("no file name given"));
    if (!info.exists())
        fail(QStringLiteral("the file does not exist"));
    if (info.isDir())
        fail(QStringLiteral("it is a directory, not a file"));
    if (!info.isFile())
        fail(QStringLiteral("it is not a regular file"));
    if (info.size() > maxSize)
        fail(QStringLiteral("the file is %1 bytes; at most %2 are read")
                 .arg(info.size())
                 .arg(maxSize));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    const QByteArray bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (bytes.size() > maxSize)
        fail(QStringLiteral("the file grew past %1 bytes while it was read").arg(maxSize));
    return bytes;
}

void WriteFileAtomically(const QString &fileName, const QByteArray &bytes, const QString &what)
{
    auto fail = [&](const QString &reason) {
        throw EFileError(QStringLiteral("cannot save %1 '%2': %3").arg(what, fileName, reason));
    };
    if (fileName.isEmpty())
        fail(QStringLiteral("no file name given"));
    const QFileInfo info(fileName);
    if (info.isDir())
        fail(QStringLiteral("it is a directory"));
    // A device or pipe cannot be replaced atomically, and replacing it is never what was meant.
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("it is not a regular file"));
    if (!info.absoluteDir().exists())
        fail(QStringLiteral("the folder '%1' does not exist").arg(info.absolutePath()));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        fail(reason);
    }
    if (!file.commit())
        fail(file.errorString());
}

void TKeyCollection::SaveToFile(const QString &fileName) const
{
    WriteFileAtomically(fileName, LayoutToBytes(*this), QStringLiteral("layout"));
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
    ::ReplaceKeys(*this, std::move(keys));
}
