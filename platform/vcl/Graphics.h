#pragma once

#include "vcl60_export.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>

#include <cstdint>

// Colours as the component library counts them: 0x00BBGGRR for plain colours, and the system
// colours (high byte 0xFF) that follow the desktop's palette.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clGray = 0x808080;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clSystemColor = 0xFF000000;
// No colour of its own: whatever draws the thing chooses.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnText = clSystemColor | 18;

VCL60_EXPORT QColor ColorToQColor(TColor color);
// "clBtnFace", "clWhite", "clNone", ... or "#rrggbb" (exactly six hex digits); a colour with
// neither (a system colour without a name) as "$" and the number in eight upper-case hex
// digits, "$FF00000D". Each reads back as the colour written; anything else raises
// EConvertError.
VCL60_EXPORT TColor StringToColor(const QString &text);
VCL60_EXPORT QString ColorToString(TColor color);

enum TFontStyle : unsigned
{
    fsBold = 1,
    fsItalic = 2,
    fsUnderline = 4,
    fsStrikeOut = 8,
};
using TFontStyles = unsigned;

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SYMBOL_CHARSET = 2;

// A font as a value: name, height, character set, colour and style. Fonts are copied with
// Assign, never shared. A negative height is the character height in pixels; Size is the
// same in points at the screen's 96 pixels per inch.
class VCL60_EXPORT TFont
{
public:
    static constexpr int PixelsPerInch = 96;

    TFont();

    void Assign(const TFont &source);
    bool operator==(const TFont &other) const;
    bool operator!=(const TFont &other) const { return !(*this == other); }

    const QString &GetName() const { return FName; }
    void SetName(const QString &name) { FName = name; }
    int GetHeight() const { return FHeight; }
    void SetHeight(int height) { FHeight = height; }
    int GetSize() const;
    void SetSize(int points);
    TFontCharset GetCharset() const { return FCharset; }
    void SetCharset(TFontCharset charset) { FCharset = charset; }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles style) { FStyle = style; }

    // The Qt font that draws this one. Faces this platform lacks fall back to Qt's choice.
    QFont ToQFont() const;
    // Takes family, pixel or point size and style from a Qt font; colour and charset stay.
    void AssignQFont(const QFont &font);

private:
    QString FName;
    int FHeight;
    TFontCharset FCharset;
    TColor FColor;
    TFontStyles FStyle;
};

enum TPenStyle
{
    psSolid,
    psDash,
    psDot,
    psClear
};

class VCL60_EXPORT TPen
{
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    TPenStyle GetStyle() const { return FStyle; }
    void SetStyle(TPenStyle style) { FStyle = style; }
    int GetWidth() const { return FWidth; }
    void SetWidth(int width) { FWidth = width; }

private:
    TColor FColor = clBlack;
    TPenStyle FStyle = psSolid;
    int FWidth = 1;
};

enum TBrushStyle
{
    bsSolid,
    bsClear
};

class VCL60_EXPORT TBrush
{
public:
    TColor GetColor() const { return FColor; }
    void SetColor(TColor color) { FColor = color; }
    TBrushStyle GetStyle() const { return FStyle; }
    void SetStyle(TBrushStyle style) { FStyle = style; }

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
};

// Registers the Windows faces the package's forms name ("MS Sans Serif", "Wingdings") when a
// copy of them is installed on this machine; otherwise Qt substitutes its own.
VCL60_EXPORT void RegisterWindowsFonts();
// Whether `family` is a real face on this machine rather than a substitute.
VCL60_EXPORT bool FontFaceInstalled(const QString &family);
