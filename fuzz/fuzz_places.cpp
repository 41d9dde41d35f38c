// Layout files on arbitrary bytes, taken as far as a person sees them: the layout window opened
// on what loads, its surface painted and its key buttons hit; the keys copied onto a run-time
// keyboard, painted, and hit at their centres. A file that loads must hold
// as many keys as its "keys" list has entries, counted by a reader of its own here.

#include "KeyCounter.h"
#include "KlyFormat.h"
#include "LayoutF.h"
#include "SysUtils.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Broken(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_places: %s\n%s\n", what, detail.constData());
    std::abort();
}

TOvolan *Keyboard;

void PaintKeyboard()
{
    QImage image(Keyboard->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    Keyboard->render(&painter);
}

// Paints the stretch of the layout surface where the first key's button lies, and hits the
// buttons that lie on the surface at their centres.
void PaintAndHitSurface(TLayoutForm &window, const TKeyCollection &keys)
{
    TPanel *panel = window.LayoutPanel;
    QRect part(0, 0, 160, 120);
    if (keys.GetCount() > 0)
        part.moveCenter(keys.GetItem(0)->Control->GetBoundsRect().center());
    part = part.intersected(panel->rect());
    if (!part.isEmpty()) {
        QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        panel->render(&painter, QPoint(), QRegion(part));
    }
    for (int i = 0; i < std::min(keys.GetCount(), 64); ++i) {
        const QRect button = keys.GetItem(i)->Control->GetBoundsRect();
        if (button.isEmpty() || !panel->rect().contains(button.center()))
            continue;
        if (!qobject_cast<TKeyControl *>(panel->ControlAtPos(button.center())))
            Broken("the centre of a key button on the surface hits no key button");
    }
}

// Hits the first keys at their centres; each hit costs a pass over all keys.
void HitKeys()
{
    const TKeyCollection &keys = *Keyboard->GetKeys();
    const QRectF widget(Keyboard->rect());
    for (int i = 0; i < std::min(keys.GetCount(), 256); ++i) {
        const QRectF r = Keyboard->KeyRect(keys.GetItem(i));
        if (r.isEmpty())
            continue;
        if (!widget.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r))
            Broken("a key lies outside the keyboard that was scaled to fit them");
        // The topmost key there: this one or one drawn over it.
        const TKey *hit = Keyboard->KeyAt(r.center());
        if (!hit || !Keyboard->KeyRect(hit).contains(r.center()))
            Broken("the centre of a key hits no key");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Left to the end of the process, as the keyboard on it is.
    new QApplication(*argc, *argv);
    Keyboard = new TOvolan;
    Keyboard->resize(320, 200);
    Keyboard->show();
    QApplication::processEvents();
    return 0;
}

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
    const int listed = TKeyCounter(bytes).Count();
    if (int(parsed.size()) != listed)
        Broken("the keys read are not the keys listed",
               QByteArray::number(qsizetype(parsed.size())) + " read, " +
                   QByteArray::number(listed) + " listed");
    TKeyCollection keys;
    keys.ReplaceKeys(std::move(parsed));
    {
        // The Keys editor opened on them: every key gets its button at its place.
        TLayoutForm window(nullptr, &keys);
        for (int i = 0; i < keys.GetCount(); ++i)
            if (!keys.GetItem(i)->Control || keys.GetItem(i)->Control->Key != keys.GetItem(i))
                Broken("a key has no button");
        PaintAndHitSurface(window, keys);
    }

    Keyboard->GetKeys()->Assign(keys);
    PaintKeyboard();
    HitKeys();
    return 0;
}
