// Layout files on arbitrary bytes, taken as far as a person sees them: loaded into the layout
// window through its Load Layout command, its surface painted with the key buttons; copied onto
// a run-time keyboard, painted, and its keys hit at their centres. A file that loads must hold
// as many keys as its "keys" list has entries, counted by a reader of its own here.

#include "KeyCounter.h"
#include "KlyFormat.h"
#include "LayoutF.h"
#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace {

[[noreturn]] void Broken(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_places: %s\n%s\n", what, detail.constData());
    std::abort();
}

// The Load Layout dialog, answered with the file being fuzzed.
class TChosenFile : public TOpenDialog
{
public:
    using TOpenDialog::TOpenDialog;
    bool Execute() override { return true; }
};

QApplication *App;
TKeyCollection *WindowKeys;
TLayoutForm *Window;
TOvolan *Keyboard;
QString FileName;

void PaintKeyboard()
{
    QImage image(Keyboard->size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    Keyboard->render(&painter);
}

// Paints the stretch of the layout surface where the first key's button lies.
void PaintSurface()
{
    TPanel *panel = Window->LayoutPanel;
    QRect part(0, 0, 160, 120);
    if (WindowKeys->GetCount() > 0 && WindowKeys->GetItem(0)->Control)
        part.moveCenter(WindowKeys->GetItem(0)->Control->geometry().center());
    part = part.intersected(panel->rect());
    if (part.isEmpty())
        return;
    QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    panel->render(&painter, QPoint(), QRegion(part));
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
    App = new QApplication(*argc, *argv);
    FileName = QDir::temp().filePath(QStringLiteral("fuzz_places_%1.kly").arg(getpid()));
    std::atexit([] { QFile::remove(FileName); });
    WindowKeys = new TKeyCollection;
    Window = new TLayoutForm(nullptr, WindowKeys);
    delete Window->OpenDialog;
    Window->OpenDialog = new TChosenFile(Window);
    Window->OpenDialog->FileName = FileName;
    Window->show();
    Keyboard = new TOvolan;
    Keyboard->resize(320, 200);
    Keyboard->show();
    QApplication::processEvents();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Broken("cannot write the scratch file");
    }
    const int before = WindowKeys->GetCount();
    try {
        Window->LoadLayoutActionExecute(nullptr);
    } catch (const Exception &e) {
        if (e.Message().isEmpty())
            Broken("a refusal without a message");
        if (WindowKeys->GetCount() != before)
            Broken("a refused layout changed the keys");
        return 0;
    }
    const int listed = TKeyCounter(bytes).Count();
    if (WindowKeys->GetCount() != listed)
        Broken("the keys loaded are not the keys listed",
               QByteArray::number(WindowKeys->GetCount()) + " loaded, " +
                   QByteArray::number(listed) + " listed");
    for (int i = 0; i < WindowKeys->GetCount(); ++i)
        if (!WindowKeys->GetItem(i)->Control)
            Broken("a loaded key has no button");
    PaintSurface();

    Keyboard->GetKeys()->Assign(*WindowKeys);
    PaintKeyboard();
    HitKeys();
    return 0;
}
