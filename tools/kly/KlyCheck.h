#pragma once

// The checks `kly check` runs on a layout: what keeps a keyboard from working on a touch screen.

#include "KeyModel.h"

#include <QColor>
#include <QString>

#include <vector>

// The least contrast a caption needs against its key's face: WCAG's level AA for text.
constexpr double MinCaptionContrast = 4.5;

// The pixel surface a layout is designed on.
constexpr int SurfaceWidth = 2000;
constexpr int SurfaceHeight = 1500;

struct CheckOptions
{
    // A 7 mm target is the common touch guideline's minimum where a miss is undone in a gesture
    // or two, as a mistyped key is with Backspace; 9 mm is its choice where a miss is costly.
    double MinTargetMm = 7.0;
    // The density the layout's pixels are drawn for: four pixels a unit at the desktop's 96 dpi.
    double Dpi = 96.0;
};

enum ProblemKind
{
    pkOverlap,
    pkOffSurface,
    pkNegativePosition,
    pkNoValue,
    pkNoFunctionKey,
    pkSmallTarget,
    pkLowContrast
};

// A problem keeps what its text needs, and the text is made only when it is written: a layout of
// a hundred thousand keys may have as many problems, and a string each cost more than the check.
struct LayoutProblem
{
    ProblemKind Kind;
    int Key;           // index in the layout's list, counted from 0 as the file reader does
    int OtherKey = -1; // for an overlap, the first other key it covers
    int More = 0;      // for an overlap, how many more earlier keys it covers
    qint64 X = 0;      // off the surface: the right edge in px; a small target: its width in px
    qint64 Y = 0;      // off the surface: the bottom edge in px; a small target: its height in px
    QRgb Face = 0, Caption = 0; // low contrast: the colours drawn
    double Contrast = 0;
};

// The problems in key order, each key's in the order of ProblemKind.
std::vector<LayoutProblem> CheckLayout(const TKeyCollection &keys, const CheckOptions &options);

// Appends the problem's text, "key 3 'e' at left 16, top 8: ...", for the layout and options
// CheckLayout found it with.
void AppendProblemText(QString &text, const TKeyCollection &keys, const CheckOptions &options,
                       const LayoutProblem &problem);
QString ProblemText(const TKeyCollection &keys, const CheckOptions &options,
                    const LayoutProblem &problem);
