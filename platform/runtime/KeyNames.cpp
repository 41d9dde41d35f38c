#include "KeyNames.h"

#include <QCoreApplication>

namespace {

// Indexed by TKeyType.
constexpr const char *TypeWords[KeyTypeCount] = {
    QT_TRANSLATE_NOOP("KeyNames", "Blank key"),    QT_TRANSLATE_NOOP("KeyNames", "Shift"),
    QT_TRANSLATE_NOOP("KeyNames", "Caps Lock"),    QT_TRANSLATE_NOOP("KeyNames", "Escape"),
    QT_TRANSLATE_NOOP("KeyNames", "Alt Gr"),       QT_TRANSLATE_NOOP("KeyNames", "Enter"),
    QT_TRANSLATE_NOOP("KeyNames", "Tab"),          QT_TRANSLATE_NOOP("KeyNames", "Backspace"),
    QT_TRANSLATE_NOOP("KeyNames", "Insert"),       QT_TRANSLATE_NOOP("KeyNames", "Delete"),
    QT_TRANSLATE_NOOP("KeyNames", "Home"),         QT_TRANSLATE_NOOP("KeyNames", "End"),
    QT_TRANSLATE_NOOP("KeyNames", "Page Up"),      QT_TRANSLATE_NOOP("KeyNames", "Page Down"),
    QT_TRANSLATE_NOOP("KeyNames", "Left arrow"),   QT_TRANSLATE_NOOP("KeyNames", "Right arrow"),
    QT_TRANSLATE_NOOP("KeyNames", "Up arrow"),     QT_TRANSLATE_NOOP("KeyNames", "Down arrow"),
    QT_TRANSLATE_NOOP("KeyNames", "Function key"),
};

QString Word(const char *text)
{
    return QCoreApplication::translate("KeyNames", text);
}

bool InSymbolFace(const TKey &key)
{
    return key.Font.GetName().compare(QLatin1String(SymbolFontName), Qt::CaseInsensitive) == 0;
}

// Whether every character of `text` is a symbol (an arrow, a return sign): a special key showing
// one is named for what it does, not for the picture.
bool OnlySymbols(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (category != QChar::Symbol_Other && category != QChar::Symbol_Math && !c.isSurrogate() &&
            !c.isSpace())
            return false;
    }
    return true;
}

// Whether a person reads `text` as it stands: something visible, with no control characters.
bool Readable(const QString &text)
{
    bool visible = false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_PrivateUse)
            return false;
        visible = visible || !c.isSpace();
    }
    return visible;
}

// The name of what a Normal key types where its caption says nothing.
QString ValueName(const QString &value)
{
    if (value == QLatin1String(" "))
        return Word(QT_TRANSLATE_NOOP("KeyNames", "Space"));
    if (value == QLatin1String("\t"))
        return Word(TypeWords[ktTabulator]);
    if (value == QLatin1String("\r") || value == QLatin1String("\n"))
        return Word(TypeWords[ktEnter]);
    return Readable(value) ? value.trimmed() : QString();
}

} // namespace

QString KeyTypeWord(TKeyType keyType)
{
    const int index = int(keyType);
    return Word(TypeWords[index >= 0 && index < KeyTypeCount ? index : ktNormal]);
}

QString SpokenKeyName(const TKey &key, const QString &caption, const QString &value)
{
    const bool special = key.KeyType != ktNormal && key.KeyType != ktFunction;
    if (Readable(caption) && !InSymbolFace(key) && !(special && OnlySymbols(caption))) {
        const QString shown = caption.trimmed();
        const QString typed = value.trimmed();
        // A key showing letters but typing a digit, as a phone pad's "2" showing "ABC", is
        // heard as both: the caption alone would name two keys alike.
        if (key.KeyType == ktNormal && Readable(value) &&
            !shown.contains(typed, Qt::CaseInsensitive))
            return typed + QLatin1Char(' ') + shown;
        return shown;
    }
    if (key.KeyType == ktNormal) {
        const QString name = ValueName(value);
        return name.isEmpty() ? KeyTypeWord(ktNormal) : name;
    }
    if (key.KeyType == ktFunction) {
        const int number = FunctionKeyNumber(key);
        return number ? QStringLiteral("F%1").arg(number) : KeyTypeWord(ktFunction);
    }
    return KeyTypeWord(key.KeyType);
}

QString SpokenKeyName(const TKey &key, TKeyLevel level)
{
    QString caption = key.GetKeyCaption(level);
    if (caption.isEmpty())
        caption = key.GetKeyCaption(klNormal);
    QString value = key.GetKeyValue(level);
    if (value.isEmpty())
        value = key.GetKeyValue(klNormal);
    return SpokenKeyName(key, caption, value);
}

QString TKeyControl::AccessibleName() const
{
    return Key ? SpokenKeyName(*Key) : TSpeedButton::AccessibleName();
}
