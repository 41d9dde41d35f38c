#pragma once

// undo_memory: what the layout editor's undo keeps, measured in a process of its own.

// (internal) --probe-undo-memory KEYS STEPS: opens a layout window over KEYS keys, shifts them
// STEPS times, and prints the KiB the keys took and the KiB the shifts added at their peak.
int ProbeUndoMemory(int argc, char **argv);

// The peak memory 200 Shift steps add at 100,000 keys, over the memory of the keys themselves.
double UndoMemoryRatio();
