/*
 * Carries out the layout editor's commands on the surface's keys and reverses them, with an
 * estimate of the memory each step holds. Steps refer to keys by raw pointer or by index in the
 * collection, so they work only when undone and redone in strict order. A key that leaves the
 * collection is owned by the step that took it out and goes back as the same object, which keeps
 * the pointers in other steps valid.
 */
#include "LayoutCommands.h"

#include <functional>
#include <unordered_map>
#include <utility>

namespace {

// What a heap block costs beyond what it holds.
constexpr std::size_t BlockBytes = 16;

std::size_t TextBytes(const QString &text)
{
    // Capacity is what the block really holds, spare room included: a capacity of 10 counts as 16
    // + 10 * 2 = 36 bytes.
    return text.isNull() ? 0 : BlockBytes + std::size_t(text.capacity()) * sizeof(QChar);
}

// Lets TSetFontStep look up fonts in a hash map. Fonts that compare equal must hash alike, so an
// attribute that equality ignores must not be added here.
struct TFontHash
{
    std::size_t operator()(const TFont &font) const
    {
        return qHashMulti(0, font.GetName(), font.GetHeight(), int(font.GetCharset()),
                          font.GetColor(), font.GetStyle());
    }
};

} // namespace

std::size_t KeyBytes(const TKey &key)
{
    std::size_t bytes = BlockBytes + sizeof(TKey);
    for (int level = 0; level < KeyLevelCount; ++level) {
        bytes += TextBytes(key.GetKeyCaption(TKeyLevel(level)));
        bytes += TextBytes(key.GetKeyValue(TKeyLevel(level)));
        if (key.HasAlternates()) {
            // One block for the level's list itself, counted even when that level's list is empty.
            bytes += BlockBytes;
            for (const QString &alternate : key.GetAlternates(TKeyLevel(level)))
                bytes += sizeof(QString) + TextBytes(alternate);
        }
    }
    return bytes;
}

void TKeyInOutStep::PutIn()
{
    // The collection takes over the key, leaving FHeld empty. The insertion comes first because
    // ShowKeysFrom looks the key up in the collection by its index.
    FSurface.GetKeys().InsertKey(FIndex, FHeld.release());
    FSurface.ShowKeysFrom(FIndex);
}

void TKeyInOutStep::TakeOut()
{
    // The key is hidden while it is still in the collection, as HideKey expects; only then does
    // ownership pass to FHeld.
    FSurface.HideKey(*FKey);
    FHeld = FSurface.GetKeys().TakeKey(FKey);
}

// The base gets the bare pointer and the key is moved in afterwards: passing both in one call
// could move the key before get() reads it. The index is the count before insertion, so the key
// goes last.
TNewKeyStep::TNewKeyStep(TLayoutSurface &surface, std::unique_ptr<TKey> key)
    : TKeyInOutStep(surface, key.get(), nullptr, surface.GetKeys().GetCount())
{
    FHeld = std::move(key);
}

QString TNewKeyStep::Text() const
{
    return TLayoutStep::tr("New Key");
}

std::size_t TNewKeyStep::Bytes() const
{
    return sizeof(*this) + (FHeld ? KeyBytes(*FHeld) : 0);
}

// Place and size are taken now, while the key is still in the collection.
TDeleteKeyStep::TDeleteKeyStep(TLayoutSurface &surface, TKey *key)
    : TKeyInOutStep(surface, key, nullptr, surface.GetKeys().IndexOf(key)),
      FKeyBytes(KeyBytes(*key))
{
}

QString TDeleteKeyStep::Text() const
{
    return TLayoutStep::tr("Delete Key");
}

std::size_t TDeleteKeyStep::Bytes() const
{
    return sizeof(*this) + (FHeld ? FKeyBytes : 0);
}

// FClear is declared before FHeld and so reads `keys` before they are moved away. It is stored
// because FHeld fills and empties with each swap and could not tell Text() which command this was.
TReplaceKeysStep::TReplaceKeysStep(TLayoutSurface &surface, TKeyList keys)
    : TLayoutStep(surface), FClear(keys.empty()), FHeld(std::move(keys))
{
}

QString TReplaceKeysStep::Text() const
{
    return FClear ? TLayoutStep::tr("Clear All") : TLayoutStep::tr("Load Layout");
}

void TReplaceKeysStep::Swap()
{
    // Doing and undoing are the same exchange: the held keys go in and the shown ones come out.
    // The size is measured once here, so Bytes() need not walk the keys.
    FHeld = FSurface.ReplaceShownKeys(std::move(FHeld));
    FBytes = sizeof(*this) + FHeld.capacity() * sizeof(TKeyList::value_type);
    for (const std::unique_ptr<TKey> &key : FHeld)
        FBytes += KeyBytes(*key);
}

void TReplaceKeysStep::Redo()
{
    Swap();
}

void TReplaceKeysStep::Undo()
{
    Swap();
}

std::size_t TReplaceKeysStep::Bytes() const
{
    return FBytes;
}

TShiftKeysStep::TShiftKeysStep(TLayoutSurface &surface, int dx, int dy)
    : TLayoutStep(surface), FDx(dx), FDy(dy)
{
}

QString TShiftKeysStep::Text() const
{
    // The horizontal offset decides first: (-4, 0) is Shift Left, (0, 4) is Shift Down.
    if (FDx != 0)
        return FDx < 0 ? TLayoutStep::tr("Shift Left") : TLayoutStep::tr("Shift Right");
    return FDy < 0 ? TLayoutStep::tr("Shift Up") : TLayoutStep::tr("Shift Down");
}

// Does no range check: the form tests all keys before it makes the step.
void TShiftKeysStep::Move(int dx, int dy)
{
    const TKeyCollection &keys = FSurface.GetKeys();
    for (int i = 0; i < keys.GetCount(); ++i) {
        TKey *key = keys.GetItem(i);
        if (dx != 0)
            key->SetLeft(key->Left + dx);
        if (dy != 0)
            key->SetTop(key->Top + dy);
    }
}

void TShiftKeysStep::Redo()
{
    Move(FDx, FDy);
}

void TShiftKeysStep::Undo()
{
    Move(-FDx, -FDy);
}

std::size_t TShiftKeysStep::Bytes() const
{
    return sizeof(*this);
}

// Must run before the fonts change. Keys with fonts A, A, B, A give FOldFonts {A, B} and FRuns {2,
// 0}, {1, 1}, {1, 0}, each run being a count and an index into FOldFonts.
TSetFontStep::TSetFontStep(TLayoutSurface &surface, const TFont &font) : TLayoutStep(surface)
{
    FFont.Assign(font);
    FOldKeyFont.Assign(surface.GetKeyFont());
    std::unordered_map<TFont, int, TFontHash> found;
    const TKeyCollection &keys = surface.GetKeys();
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TFont &old = keys.GetItem(i)->Font;
        if (!FRuns.empty() && FOldFonts[size_t(FRuns.back().Font)] == old) {
            ++FRuns.back().Count;
            continue;
        }
        // The size before the append is the index a new font will get; a font already found keeps
        // its earlier one.
        const auto [it, added] = found.try_emplace(old, int(FOldFonts.size()));
        if (added) {
            FOldFonts.emplace_back();
            FOldFonts.back().Assign(old);
        }
        FRuns.push_back({1, it->second});
    }
}

QString TSetFontStep::Text() const
{
    return TLayoutStep::tr("Set Key Font");
}

bool TSetFontStep::ChangesAny() const
{
    if (FOldKeyFont != FFont)
        return true;
    // A symbol key keeps its face, so its font may differ from the one given and still be what
    // the step would make it.
    const TKeyCollection &keys = FSurface.GetKeys();
    TKey probe;
    for (int i = 0; i < keys.GetCount(); ++i) {
        const TKey *key = keys.GetItem(i);
        if (key->Font == FFont)
            continue;
        // AssignKeyFont is tried on a stand-alone key, leaving the real one untouched. Only the
        // font and normal caption are copied, so if it comes to depend on another field, copy that
        // here too.
        probe.Font.Assign(key->Font);
        probe.SetKeyCaption(klNormal, key->GetKeyCaption(klNormal));
        AssignKeyFont(probe, FFont);
        if (probe.Font != key->Font)
            return true;
    }
    return false;
}

void TSetFontStep::Redo()
{
    FSurface.SetKeyFont(FFont);
    const TKeyCollection &keys = FSurface.GetKeys();
    for (int i = 0; i < keys.GetCount(); ++i) {
        TKey *key = keys.GetItem(i);
        AssignKeyFont(*key, FFont);
        key->UpdateControl();
    }
}

void TSetFontStep::Undo()
{
    const TKeyCollection &keys = FSurface.GetKeys();
    // Runs on across all runs: their counts add up to the keys present at construction, so the
    // same keys must be back in the same order.
    int i = 0;
    for (const TRun &run : FRuns) {
        const TFont &old = FOldFonts[size_t(run.Font)];
        for (int n = 0; n < run.Count; ++n, ++i) {
            TKey *key = keys.GetItem(i);
            key->Font.Assign(old);
            key->UpdateControl();
        }
    }
    FSurface.SetKeyFont(FOldKeyFont);
}

std::size_t TSetFontStep::Bytes() const
{
    std::size_t bytes =
        sizeof(*this) + FRuns.capacity() * sizeof(TRun) + FOldFonts.capacity() * sizeof(TFont);
    for (const TFont &font : FOldFonts)
        bytes += TextBytes(font.GetName());
    return bytes;
}

TMoveKeysStep::TMoveKeysStep(TLayoutSurface &surface, std::vector<TMove> moves)
    : TLayoutStep(surface), FMoves(std::move(moves))
{
}

QString TMoveKeysStep::Text() const
{
    return TLayoutStep::tr("Move Key");
}

void TMoveKeysStep::Redo()
{
    for (const TMove &move : FMoves) {
        move.Key->SetLeft(move.To.x());
        move.Key->SetTop(move.To.y());
    }
}

void TMoveKeysStep::Undo()
{
    // Backwards, so that a key listed twice, 0 to 8 and then 8 to 16, would end at 0 and not at 8.
    for (auto move = FMoves.rbegin(); move != FMoves.rend(); ++move) {
        move->Key->SetLeft(move->From.x());
        move->Key->SetTop(move->From.y());
    }
}

std::size_t TMoveKeysStep::Bytes() const
{
    return sizeof(*this) + FMoves.capacity() * sizeof(TMove);
}

TKeyPropertiesStep::TKeyPropertiesStep(TLayoutSurface &surface, TKey *key,
                                       std::unique_ptr<TKey> before)
    : TLayoutStep(surface), FKey(key), FBefore(std::move(before)),
      FAfter(std::make_unique<TKey>(key->KeyType))
{
    // The key already has its new fields, so this copy is the state Redo returns to, and the first
    // Redo writes back what is there.
    FAfter->AssignFields(*key);
}

QString TKeyPropertiesStep::Text() const
{
    return TLayoutStep::tr("Key Properties");
}

void TKeyPropertiesStep::Redo()
{
    // Fields are copied into the existing key instead of swapping the object, so its button and
    // other steps' pointers stay good.
    FKey->AssignFields(*FAfter);
    FKey->UpdateControl();
}

void TKeyPropertiesStep::Undo()
{
    FKey->AssignFields(*FBefore);
    FKey->UpdateControl();
}

std::size_t TKeyPropertiesStep::Bytes() const
{
    return sizeof(*this) + KeyBytes(*FBefore) + KeyBytes(*FAfter);
}
