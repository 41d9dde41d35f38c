#include "KlyFormat.h"

#include "FileIO.h"
#include "JsonText.h"
#include "SysUtils.h"

#include <cmath>
#include <cstdint>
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

QJsonObject KeyToJson(const TKey &key)
{
    QJsonObject json{
        {QStringLiteral("type"), int(key.KeyType)},
        {QStringLiteral("left"), key.Left},
        {QStringLiteral("top"), key.Top},
        {QStringLiteral("width"), int(key.Width)},
        {QStringLiteral("height"), int(key.Height)},
    };
    // A reader starts every key from the default font and empty texts.
    static const TFont defaultFont;
    if (key.Font != defaultFont)
        json.insert(QStringLiteral("font"), FontToJson(key.Font));
    for (int level = 0; level < KeyLevelCount; ++level) {
        QJsonObject texts;
        const QString caption = key.GetKeyCaption(TKeyLevel(level));
        const QString value = key.GetKeyValue(TKeyLevel(level));
        if (!caption.isEmpty())
            texts.insert(QStringLiteral("caption"), caption);
        if (!value.isEmpty())
            texts.insert(QStringLiteral("value"), value);
        // Written only where raw data gave one.
        if (key.LegendPlaces[level] >= 0)
            texts.insert(QStringLiteral("legendPlace"), key.LegendPlaces[level]);
        if (!texts.isEmpty())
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
    // The root, the list of keys, then each key on a line.
    return JsonToBytes(root, 2);
}

QString DuplicateInKeys(const EJsonDuplicate &duplicate, size_t keyStep)
{
    QString text = QStringLiteral("key %1").arg(duplicate.Path.at(keyStep).Index);
    for (size_t i = keyStep + 1; i < duplicate.Path.size(); ++i) {
        const TJsonStep &step = duplicate.Path[i];
        text +=
            QStringLiteral(": ") + (step.Index >= 0 ? QString::number(step.Index) : step.Member);
    }
    return text + QStringLiteral(": ") + duplicate.Reason();
}

TKeyList LayoutFromBytes(const QByteArray &bytes)
{
    QJsonDocument document;
    try {
        document = ParseJson(bytes);
    } catch (const EJsonDuplicate &e) {
        const bool inAKey =
            e.Path.size() >= 2 && e.Path[0].Member == QLatin1String("keys") && e.Path[1].Index >= 0;
        throw Exception(inAKey ? DuplicateInKeys(e, 1) : e.Message());
    }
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
    ::ReplaceKeys(*this, std::move(keys));
}
