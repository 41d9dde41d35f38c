// Keys out of QJsonObjects, as the field descriptions say: every file that a document holds, every
// error worded with the key and the field it is in.

#include "JsonText.h"
#include "KeyFields.h"
#include "KlyReaders.h"

#include <cmath>
#include <limits>

namespace {

// Where in the file a field is: the key's index and the part of the key, or the file itself.
// Spelt out only for an error, so that a good file costs no text for it.
struct Where
{
    // -1 stands for the file itself, as when the version is read: Text() is then empty and the
    // message gets no prefix.
    int key = -1;
    // Borrowed, not copied, so it must outlive the Where; ReadValue passes a field description's
    // Name. Null while the key's own members are read.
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

// Goes by the number's value, not its spelling: 3, 3.0 and 30e-1 all give 3, while 3.5 is refused.
// Both ends of the range are allowed.
qint64 ReadInteger(const QJsonValue &value, const QString &name, qint64 low, qint64 high,
                   const Where &where)
{
    if (!value.isDouble())
        ThrowAt(where,
                QStringLiteral("%1 must be a whole number, not %2").arg(name, JsonTypeName(value)));
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number)
        ThrowAt(where, QStringLiteral("%1 %2 is not a whole number").arg(name).arg(number));
    // This has to come before the cast below, since converting a double that qint64 cannot hold is
    // undefined. The value is printed with 17 digits because the default of six would show 1234567
    // as 1.23457e+06.
    if (number < double(low) || number > double(high))
        ThrowAt(where, QStringLiteral("%1 %2 is out of range %3..%4")
                           .arg(name)
                           .arg(number, 0, 'g', 17)
                           .arg(low)
                           .arg(high));
    return qint64(number);
}

QString ReadText(const QJsonValue &value, const QString &name, const Where &where)
{
    if (!value.isString())
        ThrowAt(where, QStringLiteral("%1 must be a text, not %2").arg(name, JsonTypeName(value)));
    QString text = value.toString();
    if (const qsizetype at = FirstHalfSurrogate(text); at >= 0)
        ThrowAt(where, QStringLiteral("%1 holds half of a surrogate pair, \\u%2, as character %3; "
                                      "write the whole character")
                           .arg(name)
                           .arg(text.at(at).unicode(), 4, 16, QLatin1Char('0'))
                           .arg(at + 1));
    return text;
}

QJsonArray ReadList(const QJsonValue &value, const QString &name, const Where &where)
{
    if (!value.isArray())
        ThrowAt(where, QStringLiteral("%1 must be a list, not %2").arg(name, JsonTypeName(value)));
    return value.toArray();
}

// An entry of `field`'s choices.
int ReadChoice(const TField &field, const QJsonValue &value, const Where &where)
{
    // A value that is no text falls through to the same error as an unknown name, which then gives
    // its JSON type. That serves the entries of a Flags list, whose types are not checked
    // beforehand.
    const QString name = QLatin1String(field.Name);
    if (value.isString())
        if (const std::optional<int> choice = ChoiceNamed(field, value.toString()))
            return *choice;
    ThrowAt(where,
            QStringLiteral("%1 %2 is not one of %3")
                .arg(name,
                     value.isString() ? QuotedForMessage(value.toString()) : JsonTypeName(value),
                     ChoiceList(field)));
}

// Declared ahead because ReadValue and ReadMembers call each other: an object field holds members,
// and each of those is a value again.
void ReadMembers(const QJsonObject &json, const TFields &fields, TKey &key, int level,
                 const Where &where);

// Checks `value` by the field's kind and hands the result to the field's own setter. `level` is
// only passed through to that setter. A setter runs only once its whole value has been accepted,
// but fields set earlier stay set when a later one throws, so the caller has to drop the key.
void ReadValue(const TField &field, const QJsonValue &value, TKey &key, int level,
               const Where &where)
{
    const QString name = QLatin1String(field.Name);
    switch (field.Kind) {
    case TFieldKind::Integer:
        field.SetNumber(key, level, ReadInteger(value, name, field.Low, field.High, where));
        break;
    case TFieldKind::Text:
        field.SetText(key, level, ReadText(value, name, where));
        break;
    case TFieldKind::Color: {
        const QString text = ReadText(value, name, where);
        const std::optional<TColor> color = ColorFromText(text);
        if (!color)
            ThrowAt(where, QStringLiteral("%1 %2 is not a colour (use a name such as clWindowText "
                                          "or #rrggbb)")
                               .arg(name, QuotedForMessage(text)));
        field.SetNumber(key, level, *color);
        break;
    }
    case TFieldKind::Choice:
        // Tested here so that a wrong type is reported as such; ReadChoice alone would say it is
        // not one of the names.
        if (!value.isString())
            ThrowAt(where,
                    QStringLiteral("%1 must be a text, not %2").arg(name, JsonTypeName(value)));
        field.SetNumber(key, level, ReadChoice(field, value, where));
        break;
    case TFieldKind::Flags: {
        // The entries' bits are joined, so their order does not matter and a repeated entry
        // changes nothing: choices 1 and 4 give 5. An empty list sets 0.
        qint64 bits = 0;
        for (const QJsonValue &entry : ReadList(value, name, where))
            bits |= ReadChoice(field, entry, where);
        field.SetNumber(key, level, bits);
        break;
    }
    case TFieldKind::Texts: {
        const QJsonArray list = ReadList(value, name, where);
        // Refused before any entry is read, so an overlong list gives this error even if one of
        // its entries is also wrong.
        if (list.size() > field.High)
            ThrowAt(where, QStringLiteral("%1 holds %2 texts, more than the %3 a key can offer")
                               .arg(name)
                               .arg(list.size())
                               .arg(field.High));
        QStringList texts;
        texts.reserve(list.size());
        // Entries are named from 1 in messages, whereas keys are numbered from 0.
        for (qsizetype i = 0; i < list.size(); ++i)
            texts << ReadText(list.at(i), QStringLiteral("%1 entry %2").arg(name).arg(i + 1),
                              where);
        field.SetTexts(key, level, texts);
        break;
    }
    case TFieldKind::Object:
        if (!value.isObject())
            ThrowAt(where,
                    QStringLiteral("%1 must be an object, not %2").arg(name, JsonTypeName(value)));
        // The members go into the same key, with the level taken from this field's description
        // instead of the caller's. The new Where keeps the key's index but replaces the part, so
        // an error names the innermost object only.
        ReadMembers(value.toObject(), *field.Members, key, field.Level,
                    Where{where.key, field.Name});
        break;
    }
}

// Members it does not know are left alone, so that a file from a newer program reads.
void ReadMembers(const QJsonObject &json, const TFields &fields, TKey &key, int level,
                 const Where &where)
{
    // Walks the descriptions, not the file's members, so the setters run in table order however
    // the file is arranged, and the first error reported follows that order too.
    for (const TField &field : fields) {
        const QJsonValue value = json.value(QLatin1String(field.Name));
        // Undefined means the member is absent. An explicit null is a value, so it goes on to
        // ReadValue and is refused there as the wrong type.
        if (value.isUndefined()) {
            if (field.Presence == TPresence::Required)
                ThrowAt(where, QStringLiteral("%1 is missing").arg(QLatin1String(field.Name)));
            // Nothing is set, so the key keeps what a new TKey holds for this field.
            continue;
        }
        ReadValue(field, value, key, level, where);
    }
}

// The key is owned here until it is complete, so an error in any member frees the half-filled key.
std::unique_ptr<TKey> KeyFromJson(const QJsonValue &value, int index)
{
    const Where where{index};
    if (!value.isObject())
        ThrowAt(where, QStringLiteral("must be an object, not %1").arg(JsonTypeName(value)));
    auto key = std::make_unique<TKey>();
    // -1 says that these members belong to the key itself and to no level; object fields supply
    // their own level further down.
    ReadMembers(value.toObject(), KeyFields, *key, -1, where);
    return key;
}

} // namespace

// Stops at the first faulty key. The exception destroys `result` and the keys already in it, so a
// caller gets the full list or nothing. An empty array gives an empty list.
TKeyList KeysFromJson(const QJsonArray &keys)
{
    TKeyList result;
    result.reserve(size_t(keys.size()));
    for (int i = 0; i < keys.size(); ++i)
        result.push_back(KeyFromJson(keys.at(i), i));
    return result;
}

// With the path "keys", 3, "font" and a `keyStep` of 1, the text starts "key 3", gains ": font"
// from the loop, and ends with the duplicate's own reason.
QString DuplicateInKeys(const EJsonDuplicate &duplicate, size_t keyStep)
{
    QString text = QStringLiteral("key %1").arg(duplicate.Path.at(keyStep).Index);
    for (size_t i = keyStep + 1; i < duplicate.Path.size(); ++i) {
        const TJsonStep &step = duplicate.Path[i];
        // An index of 0 or more marks a step into a list; otherwise the step is a member and its
        // name is used.
        text +=
            QStringLiteral(": ") + (step.Index >= 0 ? QString::number(step.Index) : step.Member);
    }
    return text + QStringLiteral(": ") + duplicate.Reason();
}

// Checks the format first, then the version, and the keys last, so that a foreign file or one of a
// newer version is reported as that and not as a fault in some key.
TKeyList DocumentLayoutFromBytes(const QByteArray &bytes)
{
    QJsonDocument document;
    try {
        document = ParseJson(bytes);
    } catch (const EJsonDuplicate &e) {
        // The path must lead through "keys" to a list index before it can be told as a key's. The
        // size test comes first because the two steps after it are read unconditionally.
        const bool inAKey =
            e.Path.size() >= 2 && e.Path[0].Member == QLatin1String("keys") && e.Path[1].Index >= 0;
        throw Exception(inAKey ? DuplicateInKeys(e, 1) : e.Message());
    }
    if (!document.isObject())
        throw Exception(QStringLiteral("not a keyboard layout: the file holds no JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QLatin1String("format"));
    // toString() gives an empty text for anything but a string, so a missing tag, a tag of another
    // type and a wrong tag all fail this one comparison; the message then tells them apart.
    if (format.toString() != QLatin1String(KlyFormatTag))
        throw Exception(format.isUndefined()
                            ? QStringLiteral("not a keyboard layout: it has no format tag")
                            : QStringLiteral("not a keyboard layout: its format is %1, not '%2'")
                                  .arg(format.isString() ? QuotedForMessage(format.toString())
                                                         : JsonTypeName(format),
                                       QLatin1String(KlyFormatTag)));
    const QJsonValue version = root.value(QLatin1String("version"));
    if (version.isUndefined())
        throw Exception(QStringLiteral("version is missing"));
    // The upper bound is deliberately wider than KlyFormatVersion: version 2 passes here and gets
    // the clearer message below, while 0 or 1.5 is refused at once.
    const qint64 number = ReadInteger(version, QStringLiteral("version"), 1,
                                      std::numeric_limits<int>::max(), Where());
    if (number > KlyFormatVersion)
        throw Exception(QStringLiteral("the layout has version %1, newer than this program reads "
                                       "(%2); open it with a newer version")
                            .arg(number)
                            .arg(KlyFormatVersion));
    const QJsonValue keys = root.value(QLatin1String("keys"));
    if (!keys.isArray())
        throw Exception(QStringLiteral("keys must be a list, not %1").arg(JsonTypeName(keys)));
    return KeysFromJson(keys.toArray());
}
