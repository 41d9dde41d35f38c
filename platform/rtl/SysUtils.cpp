/*
 * Keeps an exception's text both as QString and as UTF-8, so that what() returns bytes the
 * exception owns; also words failed casts and formats integers.
 */
#include "SysUtils.h"

Exception::Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}

void RaiseInvalidCast(const QObject *object, const char *targetClass)
{
    throw EInvalidCast(QStringLiteral("Invalid class typecast: %1 is not a %2")
                           .arg(QString::fromLatin1(object->metaObject()->className()),
                                QString::fromLatin1(targetClass)));
}

QString IntToStr(qint64 value)
{
    return QString::number(value);
}
