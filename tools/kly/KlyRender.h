#pragma once

// Pictures of a keyboard as it shows at run time, drawn without a display.

#include "KeyModel.h"

#include <QImage>

constexpr double MinRenderScale = 0.1;
constexpr double MaxRenderScale = 10;
// Larger pictures are refused rather than exhausting memory.
constexpr int MaxRenderSide = 16384;

// A run-time TOvolan holding copies of `keys`, at its natural size times `scale`, showing the
// captions of `level`, in `theme`. Raises Exception when the picture would be larger than
// MaxRenderSide.
QImage RenderLayout(const TKeyCollection &keys, TKeyLevel level, double scale,
                    TOvolan::TTheme theme = TOvolan::thPalette);
