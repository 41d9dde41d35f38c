#pragma once

// What the bad-bytes tests share: the examples, and fixed, seeded ways of damaging them.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

namespace BadBytes {

// One damage, replayable from its seed.
inline QByteArray Damage(QByteArray bytes, const QString &kind, quint32 seed)
{
    QRandomGenerator random(seed);
    auto at = [&](qsizetype size) {
        return qsizetype(random.bounded(int(qMax<qsizetype>(size, 1))));
    };
    // Bytes that mean something to JSON, to UTF-8 or to the schema's numbers.
    static const char specialBytes[] =
        "{}[]\",:\\-.0123456789eE \n\x00\x7f\x80\xbf\xc3\xe2\xf0\xff";
    static const QByteArray special(specialBytes, sizeof specialBytes - 1);
    const int times = 1 + int(random.bounded(3));
    for (int n = 0; n < times; ++n) {
        const qsizetype i = at(bytes.size());
        if (kind == "flip bit") {
            bytes[i] = char(bytes[i] ^ (1 << random.bounded(8)));
        } else if (kind == "special byte") {
            bytes[i] = special[at(special.size())];
        } else if (kind == "insert") {
            bytes.insert(i, special[at(special.size())]);
        } else if (kind == "delete span") {
            bytes.remove(i, 1 + at(64));
        } else if (kind == "copy span") {
            const qsizetype from = at(bytes.size());
            bytes.insert(i, bytes.mid(from, 1 + at(200)));
        } else {
            qFatal("unknown damage");
        }
    }
    return bytes;
}

inline const QStringList DamageKinds = {"flip bit", "special byte", "insert", "delete span",
                                        "copy span"};
constexpr int DamagesPerKind = 200;

inline bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Where the document is complete: a prefix this long or longer holds all of it.
inline qsizetype CompleteLength(const QByteArray &bytes)
{
    return bytes.lastIndexOf('}') + 1;
}

inline QByteArray Example(const QString &name)
{
    QFile file(qEnvironmentVariable("OVOLAN_SOURCE_DIR") + "/examples/" + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read example %s (is OVOLAN_SOURCE_DIR set?)", qPrintable(name));
    return file.readAll();
}

// How many keys a layout's bytes hold, counted by Qt's parser alone: a reader that quietly
// skipped a key it could not read would load fewer.
inline qsizetype KeysInLayout(const QByteArray &bytes)
{
    return QJsonDocument::fromJson(bytes).object().value("keys").toArray().size();
}

// The same for a form: how many keys each component holds, by the component's name.
inline QMap<QString, qsizetype> KeysInForm(const QByteArray &bytes)
{
    QMap<QString, qsizetype> counts;
    for (const QJsonValue &component :
         QJsonDocument::fromJson(bytes).object().value("components").toArray()) {
        const QJsonObject object = component.toObject();
        counts.insert(object.value("name").toString(),
                      object.value("properties").toObject().value("Keys").toArray().size());
    }
    return counts;
}

// One row per kind of damage.
inline void DamageTable()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : DamageKinds)
        QTest::newRow(qPrintable(kind)) << kind;
}

// What a reader made of bytes; Broken when it did something it must not.
enum class Outcome
{
    Loaded,
    Refused,
    Broken
};

} // namespace BadBytes
