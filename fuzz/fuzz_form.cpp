// The designer's form-file reader on arbitrary bytes, with the design-time package loaded as the
// designer loads it. A form that reads must write bytes that read again and write the same bytes;
// a refusal must be an EFileError naming the file.

#include "DesignSurface.h"
#include "FormFile.h"
#include "PackageManager.h"
#include "SysUtils.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const QString FileName = QStringLiteral("fuzz.json");

[[noreturn]] void Broken(const char *what, const QByteArray &detail = {})
{
    std::fprintf(stderr, "fuzz_form: %s\n%s\n", what, detail.constData());
    std::abort();
}

std::unique_ptr<DesignSurface> Read(const QByteArray &bytes, bool mustRead)
{
    try {
        return FormFromJson(bytes, FileName);
    } catch (const EFileError &e) {
        if (mustRead)
            Broken("a written form does not read again", e.Message().toUtf8() + "\n" + bytes);
        if (!e.Message().contains(FileName))
            Broken("a refusal that does not name the file", e.Message().toUtf8());
        return nullptr;
    } catch (const Exception &e) {
        Broken("a refusal that is no EFileError", e.Message().toUtf8());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never freed: a static application would go down in the exit handlers, after the main
    // thread's Qt data it still needs, and crash every run on its way out.
    new QApplication(*argc, *argv);
    static PackageManager packages;
    packages.LoadPackages({DefaultPackageDirectory()}, {});
    if (!packages.Errors().isEmpty() || !packages.Find(QStringLiteral("OvolanDN6")))
        Broken("the design-time package did not load", packages.Errors().join('\n').toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::unique_ptr<DesignSurface> form = Read(bytes, false);
    if (!form)
        return 0;
    const QByteArray written = FormToJson(*form);
    const std::unique_ptr<DesignSurface> again = Read(written, true);
    const QByteArray rewritten = FormToJson(*again);
    if (rewritten != written)
        Broken("writing what was read gives other bytes", written + "\n----\n" + rewritten);
    return 0;
}
