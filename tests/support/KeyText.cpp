/*
 * Makes failed comparisons of keyboards readable. KeysMismatch() goes through two collections in
 * order and describes the first difference with toString(), or returns an empty string when they
 * match. CopyKeysAndFont() takes down a state that can be compared later.
 */
#include "KeyText.h"

namespace {

// Indexed by the key type's number, so the order has to follow TKeyType.
const char *const TypeNames[KeyTypeCount] = {
    "Normal",    "Shift",  "CapsLock", "Escape", "AltGr",   "Enter",  "Tabulator",
    "Backspace", "Insert", "Delete",   "Home",   "End",     "PageUp", "PageDown",
    "Left",      "Right",  "Up",       "Down",   "Function"};

QString Quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString toString(const TKey &key)
{
    // A number beyond the table is printed as it is, for example "type 40", instead of reading
    // past the end of the names.
    const int type = int(key.KeyType);
    QString text = (type < KeyTypeCount ? QLatin1String(TypeNames[type])
                                        : QStringLiteral("type %1").arg(type)) +
                   QStringLiteral(" %1,%2 %3x%4 captions")
                       .arg(key.Left)
                       .arg(key.Top)
                       .arg(key.Width)
                       .arg(key.Height);
    // Captions are appended and not passed to arg(), so a "%1" inside one stays as it is.
    for (int level = 0; level < KeyLevelCount; ++level)
        text += QLatin1Char(' ') + Quoted(key.GetKeyCaption(TKeyLevel(level)));
    text += QStringLiteral(" values");
    for (int level = 0; level < KeyLevelCount; ++level)
        text += QLatin1Char(' ') + Quoted(key.GetKeyValue(TKeyLevel(level)));
    text += QStringLiteral(" font %1 %2 charset %3 colour 0x%4 style %5")
                .arg(Quoted(key.Font.GetName()))
                .arg(key.Font.GetHeight())
                .arg(int(key.Font.GetCharset()))
                .arg(key.Font.GetColor(), 0, 16)
                .arg(key.Font.GetStyle());
    // Only keys imported from raw data have legend places.
    if (key.LegendPlaces != TKey().LegendPlaces)
        text += QStringLiteral(" legend places %1 %2 %3")
                    .arg(key.LegendPlaces[klNormal])
                    .arg(key.LegendPlaces[klShift])
                    .arg(key.LegendPlaces[klAltGr]);
    return text;
}

QString KeysMismatch(const TKeyCollection &actual, const TKeyCollection &expected)
{
    // Checked first, so that the loop below can use one index for both collections.
    if (actual.GetCount() != expected.GetCount())
        return QStringLiteral("%1 keys, expected %2")
            .arg(actual.GetCount())
            .arg(expected.GetCount());
    for (int i = 0; i < actual.GetCount(); ++i) {
        // SameFields() decides, and the text only explains. Both descriptions go into one arg()
        // call, which keeps a "%3" in the first from being replaced by the second.
        if (!actual.GetItem(i)->SameFields(*expected.GetItem(i)))
            return QStringLiteral("key %1 is %2, expected %3")
                .arg(i)
                .arg(toString(*actual.GetItem(i)), toString(*expected.GetItem(i)));
    }
    return {};
}

TKeysAndFont CopyKeysAndFont(const TKeyCollection &keys, const TFont &font)
{
    // The collection is created empty and then filled with Assign(), so the result has its own
    // object and does not refer to the one passed in.
    TKeysAndFont state{std::make_unique<TKeyCollection>(), {}};
    state.Keys->Assign(keys);
    state.Font.Assign(font);
    return state;
}
