// Keys into JSON, as the field descriptions say: streamed into a layout file's bytes or into
// QJsonObjects for the files that hold keys among other things.

#include "JsonText.h"
#include "KeyFields.h"
#include "KlyFormat.h"

namespace {

void WriteMembers(TJsonStream &out, const TFields &fields, const TKey &key, int level);

void WriteValue(TJsonStream &out, const TField &field, const TKey &key, int level)
{
    switch (field.Kind) {
    case TFieldKind::Integer:
        out.Integer(field.GetNumber(key, level));
        break;
    case TFieldKind::Text:
        out.Text(field.GetText(key, level));
        break;
    case TFieldKind::Color:
        out.Text(ColorToString(TColor(field.GetNumber(key, level))));
        break;
    case TFieldKind::Choice:
        out.Latin1(ChoiceName(field, field.GetNumber(key, level)));
        break;
    case TFieldKind::Flags: {
        const qint64 bits = field.GetNumber(key, level);
        out.BeginArray();
        for (int i = 0; i < field.ChoiceCount; ++i)
            if (bits & field.Choices[i].Value)
                out.Latin1(field.Choices[i].Name);
        out.EndArray();
        break;
    }
    case TFieldKind::Texts:
        out.BeginArray();
        for (const QString &text : field.GetTexts(key, level))
            out.Text(text);
        out.EndArray();
        break;
    case TFieldKind::Object:
        WriteMembers(out, *field.Members, key, field.Level);
        break;
    }
}

void WriteMembers(TJsonStream &out, const TFields &fields, const TKey &key, int level)
{
    out.BeginObject();
    for (const TField &field : fields) {
        // A reader starts every key from a new key's values.
        if (field.Presence == TPresence::Optional && IsDefault(field, key, level))
            continue;
        out.Name(field.Name);
        WriteValue(out, field, key, level);
    }
    out.EndObject();
}

QJsonObject MembersToJson(const TFields &fields, const TKey &key, int level);

QJsonValue ValueToJson(const TField &field, const TKey &key, int level)
{
    switch (field.Kind) {
    case TFieldKind::Integer:
        return field.GetNumber(key, level);
    case TFieldKind::Text:
        return field.GetText(key, level);
    case TFieldKind::Color:
        return ColorToString(TColor(field.GetNumber(key, level)));
    case TFieldKind::Choice:
        return QLatin1String(ChoiceName(field, field.GetNumber(key, level)));
    case TFieldKind::Flags: {
        const qint64 bits = field.GetNumber(key, level);
        QJsonArray names;
        for (int i = 0; i < field.ChoiceCount; ++i)
            if (bits & field.Choices[i].Value)
                names.append(QLatin1String(field.Choices[i].Name));
        return names;
    }
    case TFieldKind::Texts:
        return QJsonArray::fromStringList(field.GetTexts(key, level));
    case TFieldKind::Object:
        return MembersToJson(*field.Members, key, field.Level);
    }
    return QJsonValue();
}

QJsonObject MembersToJson(const TFields &fields, const TKey &key, int level)
{
    QJsonObject json;
    for (const TField &field : fields)
        if (field.Presence != TPresence::Optional || !IsDefault(field, key, level))
            json.insert(QLatin1String(field.Name), ValueToJson(field, key, level));
    return json;
}

// The list of keys in a layout's envelope: `lineDepths` and `indent` as TJsonStream takes them.
QByteArray WriteLayout(const TKeyCollection &keys, bool sorted, unsigned lineDepths, int indent,
                       const char *tail)
{
    // A key takes about 50 to 250 bytes.
    TJsonStream out(256 + qsizetype(keys.GetCount()) * 256, lineDepths, indent);
    out.BeginObject();
    out.Name("format");
    out.Latin1(KlyFormatTag);
    if (!sorted) {
        out.Name("version");
        out.Integer(KlyFormatVersion);
    }
    out.Name("keys");
    out.BeginArray();
    for (int i = 0; i < keys.GetCount(); ++i)
        WriteMembers(out, KeyFields, *keys.GetItem(i), -1);
    out.EndArray();
    if (sorted) {
        out.Name("version");
        out.Integer(KlyFormatVersion);
    }
    out.EndObject();
    return out.Finish(tail);
}

} // namespace

QJsonObject KeyToJson(const TKey &key)
{
    return MembersToJson(KeyFields, key, -1);
}

QJsonArray KeysToJson(const TKeyCollection &keys)
{
    QJsonArray array;
    for (int i = 0; i < keys.GetCount(); ++i)
        array.append(KeyToJson(*keys.GetItem(i)));
    return array;
}

QByteArray LayoutToBytes(const TKeyCollection &keys)
{
    // Written straight from the keys: a document of QJsonObjects first took longer than the
    // writing. The root and the list of keys indented, each key on a line.
    return WriteLayout(keys, true, 0b11, 4, "\n");
}

QByteArray LayoutToLines(const TKeyCollection &keys)
{
    return WriteLayout(keys, false, 0b10, 0, "");
}
