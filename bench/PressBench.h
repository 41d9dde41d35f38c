#pragma once

// Presses on the run-time keyboard: what one costs at two sizes, and what it repaints.

// Registers press/cpu/600 and press/cpu/1600: the CPU time of one press and release of a key,
// each painted, on the example PC keyboard at 600×200 and at 1600×550.
void RegisterPressBenchmarks();
// The pixels one press and its release repaint, against twice the pressed key's rectangle.
double PressRepaintVsOneKey();
