#pragma once

#include <QObject>
#include <QString>

#include <exception>

// The run-time library's basics: the exception hierarchy every layer raises, the checked
// object conversion, and integer-to-text.

class Exception : public std::exception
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
class EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a file cannot be read or written, or holds what it must not.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a text does not name a value of the type it is converted to.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a value lies outside the range its field can hold.
class ERangeError : public Exception
{
public:
    using Exception::Exception;
};

[[noreturn]] void RaiseInvalidCast(const QObject *object, const char *targetClass);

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

QString IntToStr(qint64 value);
