// The layout-file reader on arbitrary bytes. Besides "no crash, no sanitizer report", a file that
// loads must save to bytes that load again into the same keys and save to the very same bytes;
// a refusal must come as an Exception with a message. What loads holds as many keys as the
// bytes list. What the one-pass reader takes, the reader through a QJsonDocument takes too, as
// the very same keys.

#include "KeyCounter.h"
#include "KlyReaders.h"
#include "SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

[[noreturn]] void Broken(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_kly: %s\n%s\n", what, detail.constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TKeyList parsed;
    try {
        parsed = LayoutFromBytes(bytes);
    } catch (const Exception &e) {
        if (e.Message().isEmpty())
            Broken("a refusal without a message");
        return 0;
    }

    if (std::optional<TKeyList> plain = PlainLayoutFromBytes(bytes)) {
        TKeyList document;
        try {
            document = DocumentLayoutFromBytes(bytes);
        } catch (const Exception &e) {
            Broken("the one-pass reader took a file the other refuses", e.Message().toUtf8());
        }
        if (plain->size() != document.size())
            Broken("the two readers read other numbers of keys");
        for (size_t i = 0; i < document.size(); ++i)
            if (!(*plain)[i]->SameFields(*document[i]))
                Broken("the two readers read a key differently", QByteArray::number(qsizetype(i)));
    }

    const int listed = TKeyCounter(bytes).Count();
    if (int(parsed.size()) != listed)
        Broken("the keys read are not the keys listed",
               QByteArray::number(qsizetype(parsed.size())) + " read, " +
                   QByteArray::number(listed) + " listed");
    TKeyCollection keys;
    keys.ReplaceKeys(std::move(parsed));
    const QByteArray saved = LayoutToBytes(keys);
    TKeyCollection again;
    try {
        again.ReplaceKeys(LayoutFromBytes(saved));
    } catch (const Exception &e) {
        Broken("a saved layout does not load again", e.Message().toUtf8() + "\n" + saved);
    }
    if (again.GetCount() != keys.GetCount())
        Broken("the key count changed on a round trip", saved);
    for (int i = 0; i < keys.GetCount(); ++i)
        if (!again.GetItem(i)->SameFields(*keys.GetItem(i)))
            Broken("a key changed on a round trip", saved);
    const QByteArray resaved = LayoutToBytes(again);
    if (resaved != saved)
        Broken("saving what was loaded gives other bytes", saved + "\n----\n" + resaved);
    return 0;
}
