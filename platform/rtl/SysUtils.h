#pragma once

#include "rtl60_export.h"

#include <QObject>
#include <QString>

#include <exception>

// The run-time library's basics: the exception hierarchy every layer raises, the checked
// object conversion, and integer-to-text.

class RTL60_EXPORT Exception : public std::exception
{
public:
    explicit Exception(QString message);

    const QString &Message() const { return FMessage; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Raised by As<T>() when an object is not of the class it is converted to.
class RTL60_EXPORT EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a file cannot be read or written, or holds what it must not.
class RTL60_EXPORT EFileError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a text does not name a value of the type it is converted to.
class RTL60_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a value lies outside the range its field can hold.
class RTL60_EXPORT ERangeError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] RTL60_EXPORT void RaiseInvalidCast(const QObject *object, const char *targetClass);

// The type-tested conversion: returns `object` as a T, or raises EInvalidCast when it is none
// (a null object converts to null, as the original platform's conversion does).
template <class T> T *As(QObject *object)
{
    if (!object)
        return nullptr;
    if (T *result = qobject_cast<T *>(object))
        return result;
    RaiseInvalidCast(object, T::staticMetaObject.className());
}

RTL60_EXPORT QString IntToStr(qint64 value);
