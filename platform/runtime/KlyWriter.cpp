// Keys into JSON, as the field descriptions say: streamed into a layout file's bytes or into
// QJsonObjects for the files that hold keys among other things.

#include "JsonText.h"
#include "KeyFields.h"
#include "KlyFormat.h"

#include <utility>

namespace {

// The stream writer is made from the tables at compile time, a member at a time: a layout is
// thousands of keys, and a loop over the table asking each member's kind took twice as long.
// An object is left out when each of its members is at its default.
template <const TFields &Fields> bool WriteMembers(TJsonStream &out, const TKey &key, int level);

template <const TFields &Fields> bool AtDefaults(const TKey &key, int level);

// Whether member I of `Fields` holds its default.
template <const TFields &Fields, size_t I> bool AtDefault(const TKey &key, int level)
{
    constexpr const TField &field = Fields.Fields[I];
    if constexpr (field.Kind == TFieldKind::Text)
        return *field.DefaultText ? field.GetText(key, level) == QLatin1String(field.DefaultText)
                                  : field.GetText(key, level).isEmpty();
    else if constexpr (field.Kind == TFieldKind::Texts)
        return field.GetTexts(key, level).isEmpty();
    else if constexpr (field.Kind == TFieldKind::Object)
        return AtDefaults<*field.Members>(key, field.Level);
    else
        return field.GetNumber(key, level) == field.Default;
}

template <const TFields &Fields, size_t... I>
bool AllAtDefaults(const TKey &key, int level, std::index_sequence<I...>)
{
    return (AtDefault<Fields, I>(key, level) && ...);
}

template <const TFields &Fields> bool AtDefaults(const TKey &key, int level)
{
    return AllAtDefaults<Fields>(key, level, std::make_index_sequence<size_t(Fields.Count)>());
}

// Writes member I of `Fields` unless it is optional and at its default, getting its value once;
// whether it is off its default. A reader starts every key from a new key's values.
template <const TFields &Fields, size_t I>
bool WriteMember(TJsonStream &out, const TKey &key, int level)
{
    constexpr const TField &field = Fields.Fields[I];
    constexpr bool optional = field.Presence == TPresence::Optional;
    if constexpr (field.Kind == TFieldKind::Text) {
        const QString text = field.GetText(key, level);
        const bool changed =
            *field.DefaultText ? text != QLatin1String(field.DefaultText) : !text.isEmpty();
        if (optional && !changed)
            return false;
        out.Name(field.Name, field.NameLength);
        out.Text(text);
        return changed;
    } else if constexpr (field.Kind == TFieldKind::Texts) {
        const QStringList texts = field.GetTexts(key, level);
        if (optional && texts.isEmpty())
            return false;
        out.Name(field.Name, field.NameLength);
        out.BeginArray();
        for (const QString &text : texts)
            out.Text(text);
        out.EndArray();
        return !texts.isEmpty();
    } else if constexpr (field.Kind == TFieldKind::Object) {
        if (AtDefaults<*field.Members>(key, field.Level))
            return false;
        out.Name(field.Name, field.NameLength);
        WriteMembers<*field.Members>(out, key, field.Level);
        return true;
    } else {
        const qint64 number = field.GetNumber(key, level);
        const bool changed = number != field.Default;
        if (optional && !changed)
            return false;
        out.Name(field.Name, field.NameLength);
        if constexpr (field.Kind == TFieldKind::Integer) {
            out.Integer(number);
        } else if constexpr (field.Kind == TFieldKind::Color) {
            out.Text(ColorToString(TColor(number)));
        } else if constexpr (field.Kind == TFieldKind::Choice) {
            out.Latin1(ChoiceName(field, number));
        } else {
            out.BeginArray();
            for (int i = 0; i < field.ChoiceCount; ++i)
                if (number & field.Choices[i].Value)
                    out.Latin1(field.Choices[i].Name);
            out.EndArray();
        }
        return changed;
    }
}

template <const TFields &Fields, size_t... I>
bool WriteEach(TJsonStream &out, const TKey &key, int level, std::index_sequence<I...>)
{
    bool changed = false;
    ((changed |= WriteMember<Fields, I>(out, key, level)), ...);
    return changed;
}

template <const TFields &Fields> bool WriteMembers(TJsonStream &out, const TKey &key, int level)
{
    out.BeginObject();
    const bool changed =
        WriteEach<Fields>(out, key, level, std::make_index_sequence<size_t(Fields.Count)>());
    out.EndObject();
    return changed;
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
            json.insert(QLatin1String(field.Name, field.NameLength),
                        ValueToJson(field, key, level));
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
        WriteMembers<KeyFields>(out, *keys.GetItem(i), -1);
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
