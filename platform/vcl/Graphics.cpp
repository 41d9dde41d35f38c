/*
 * Converts colours between the library's 0x00BBGGRR numbers, their text and Qt's QColor, and
 * carries fonts between TFont and QFont. Text goes through one table of names in both directions,
 * and StringToColor calls ColorToString to check a "$" number, so the two functions have to change
 * together. System colours stay symbolic until ColorToQColor looks them up in the application's
 * palette. TFont holds only a height; its point size is worked out from that at 96 pixels per
 * inch.
 */
#include "Graphics.h"

#include "SysUtils.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QPalette>

#include <cmath>
#include <optional>

namespace {

struct NamedColor
{
    const char *name;
    TColor color;
};

// Searched by name when reading and by value when writing, so a colour added here is also written
// by its name from then on.
constexpr NamedColor NamedColors[] = {
    {"clBlack", clBlack},
    {"clWhite", clWhite},
    {"clSilver", clSilver},
    {"clGray", clGray},
    {"clRed", clRed},
    {"clWindow", clWindow},
    {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace},
    {"clBtnText", clBtnText},
    {"clNone", clNone},
};

// The palette is read at each call, so a QColor obtained earlier does not follow a later palette
// change. System colours not listed get the window background.
QColor SystemColor(TColor color)
{
    const QPalette palette = QGuiApplication::palette();
    switch (color) {
    case clWindow:
        return palette.color(QPalette::Base);
    case clWindowText:
        return palette.color(QPalette::Text);
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    default:
        return palette.color(QPalette::Window);
    }
}

} // namespace

// Red is the low byte: clRed, 0x0000FF, becomes QColor(255, 0, 0). Outside the system colours the
// high byte is ignored.
QColor ColorToQColor(TColor color)
{
    if ((color & 0xFF000000) == clSystemColor)
        return SystemColor(color);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

namespace {

// `count` ASCII hex digits from `from` on: a number parser would also take "+12345", " 12345"
// and "0x1234", which a save then writes otherwise.
std::optional<uint> HexDigits(const QString &text, qsizetype from, qsizetype count)
{
    // The length must match exactly, so trailing characters fail too; with at most eight digits
    // the value fits 32 bits.
    if (text.size() != from + count)
        return std::nullopt;
    uint value = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | uint(digit);
    }
    return value;
}

} // namespace

// Names match case-sensitively. "#ff0000" is read as 0xFF0000, then its outer bytes are swapped to
// give 0x0000FF, which is clRed.
TColor StringToColor(const QString &text)
{
    for (const NamedColor &named : NamedColors)
        if (text == QLatin1String(named.name))
            return named.color;
    if (text.startsWith(QLatin1Char('#'))) {
        if (const std::optional<uint> rgb = HexDigits(text, 1, 6))
            return ((*rgb & 0xFF) << 16) | (*rgb & 0xFF00) | ((*rgb >> 16) & 0xFF);
    } else if (text.startsWith(QLatin1Char('$'))) {
        // Only as ColorToString writes it: a colour with no other spelling.
        const std::optional<uint> number = HexDigits(text, 1, 8);
        // "$000000FF" is refused because that colour is written "clRed", and "$ff00000d" because
        // the digits are written in upper case.
        if (number && ColorToString(*number) == text)
            return *number;
    }
    throw EConvertError(QStringLiteral("'%1' is not a colour (use a name such as clWindowText "
                                       "or #rrggbb)")
                            .arg(text));
}

// A name wins over digits, so 0x0000FF gives "clRed"; the unnamed 0x112233 gives "#332211", with
// red first.
QString ColorToString(TColor color)
{
    for (const NamedColor &named : NamedColors)
        if (color == named.color)
            return QString::fromLatin1(named.name);
    // A system colour without a name, or another colour with bits above the plain ones: the
    // number itself, for "#rrggbb" would read back as a plain colour.
    if (color > 0xFFFFFF)
        return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
    const uint rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

TFont::TFont()
    : FName(QStringLiteral("MS Sans Serif")), FHeight(-11), FCharset(DEFAULT_CHARSET),
      FColor(clWindowText), FStyle(0)
{
}

void TFont::Assign(const TFont &source)
{
    *this = source;
}

// Heights compare with their sign, so -11 and 11 are different fonts although ToQFont draws both
// at 11 pixels.
bool TFont::operator==(const TFont &other) const
{
    return FName == other.FName && FHeight == other.FHeight && FCharset == other.FCharset &&
           FColor == other.FColor && FStyle == other.FStyle;
}

int TFont::GetSize() const
{
    // Same rounding as the original: a height of -11 is 8 points.
    return int(std::lround(-double(FHeight) * 72.0 / PixelsPerInch));
}

// Whole pixels are stored: 8 points is 10.67 pixels, kept as -11, which GetSize turns back into 8.
void TFont::SetSize(int points)
{
    FHeight = -int(std::lround(double(points) * PixelsPerInch / 72.0));
}

QFont TFont::ToQFont() const
{
    QFont font(FName);
    // Qt accepts only a positive pixel size, so the sign is dropped, and a height of 0 leaves Qt's
    // default size.
    if (FHeight != 0)
        font.setPixelSize(std::abs(FHeight));
    font.setBold(FStyle & fsBold);
    font.setItalic(FStyle & fsItalic);
    font.setUnderline(FStyle & fsUnderline);
    font.setStrikeOut(FStyle & fsStrikeOut);
    return font;
}

void TFont::AssignQFont(const QFont &font)
{
    FName = font.family();
    // Qt reports a pixel size of -1 for a font set in points; 9 points then becomes -12. With
    // neither size positive, the old height stays.
    if (font.pixelSize() > 0)
        FHeight = -font.pixelSize();
    else if (font.pointSizeF() > 0)
        FHeight = -int(std::lround(font.pointSizeF() * PixelsPerInch / 72.0));
    FStyle = (font.bold() ? TFontStyles(fsBold) : 0u) |
             (font.italic() ? TFontStyles(fsItalic) : 0u) |
             (font.underline() ? TFontStyles(fsUnderline) : 0u) |
             (font.strikeOut() ? TFontStyles(fsStrikeOut) : 0u);
}

void RegisterWindowsFonts()
{
    static bool done = false;
    if (done)
        return;
    // Set before the files are looked for, so later calls do nothing even if none was found.
    done = true;
    const QDir wineFonts(QStringLiteral("/usr/share/wine/fonts"));
    for (const char *file : {"ms_sans_serif.ttf", "wingding.ttf"}) {
        const QString path = wineFonts.filePath(QString::fromLatin1(file));
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
}

bool FontFaceInstalled(const QString &family)
{
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}
