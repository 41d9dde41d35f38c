#pragma once

// Keyboard-layout-editor "raw data": the JSON list of rows that the keyboard community's layout
// editor reads and writes. One key unit there is a whole key here, 8 layout units.

#include "KlyFormat.h"

#include <QByteArray>
#include <QStringList>

#include <vector>

constexpr int UnitsPerRawKey = 8;
// A key may be at most this many key units wide or high: the layout's sizes end at 80 units.
constexpr double MaxRawKeySize = double(MaxKeySize) / UnitsPerRawKey;

struct RawImport
{
    TKeyList Keys;
    // What was approximated or left out, each naming the row and key ("row 2, key 3: ...").
    QStringList Warnings;
};

struct RawImportOptions
{
    // Rotated keys are placed upright; without this they are refused.
    bool Rotation = true;
};

// Reads raw data, strict JSON or the relaxed form with bare property names, with or without the
// enclosing brackets. Raises Exception naming the row and key (counted from 1) of bad input, and
// refuses more legends than MostKeysInALayout() before it makes any key.
RawImport KeysFromRawData(const QByteArray &bytes, const RawImportOptions &options = {});

// The most keys a layout file can hold: as many blank keys as a file of MaxLayoutFileSize bytes
// holds.
qsizetype MostKeysInALayout();

struct RawExport
{
    QByteArray Bytes;
    QStringList Warnings;
};

// Writes the keys as strict raw data, one row per line; captions become legends, at the places
// an import read them from. Warnings name each key (by index) that does not read back the same.
RawExport RawDataFromKeys(const TKeyCollection &keys);

// Puts quotes around the bare property names of relaxed raw data ({x:1} -> {"x":1}), leaving
// strings alone. `inserted` receives the offsets in the result where a quote was added.
QByteArray QuoteBareNames(const QByteArray &relaxed, std::vector<qsizetype> *inserted = nullptr);
