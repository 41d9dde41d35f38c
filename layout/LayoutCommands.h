#pragma once

// The layout editor's commands as steps of its undo: each keeps what it changed, and no more, so
// that it can put it back and do it again.

#include "Graphics.h"
#include "KeyModel.h"

#include <QCoreApplication>
#include <QPoint>
#include <QString>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// What the steps act on: the keys, the font new keys get, and whatever shows the keys.
class TLayoutSurface
{
public:
    virtual TKeyCollection &GetKeys() = 0;
    virtual const TFont &GetKeyFont() const = 0;
    virtual void SetKeyFont(const TFont &font) = 0;
    // The keys from `index` on have just come into the collection, or follow one that has: they
    // are shown from now on, in collection order over the keys before them.
    virtual void ShowKeysFrom(int index) = 0;
    // `key` is about to leave the collection; whatever shows it goes.
    virtual void HideKey(TKey &key) = 0;
    // Puts `keys` into the collection in place of all its keys, shown from now on, and hands
    // back the keys it held, shown nowhere.
    virtual TKeyList ReplaceShownKeys(TKeyList keys) = 0;

protected:
    ~TLayoutSurface() = default;
};

// One command's change. Redo does it, and is called first when the step is made; Undo puts back
// what was there before. Each is called only on the keys as the other left them.
class TLayoutStep
{
    Q_DECLARE_TR_FUNCTIONS(TLayoutStep)

public:
    explicit TLayoutStep(TLayoutSurface &surface) : FSurface(surface) {}
    virtual ~TLayoutStep() = default;
    TLayoutStep(const TLayoutStep &) = delete;
    TLayoutStep &operator=(const TLayoutStep &) = delete;

    virtual QString Text() const = 0;
    virtual void Redo() = 0;
    virtual void Undo() = 0;
    // About the memory the step keeps as it stands, done or undone, in bytes.
    virtual std::size_t Bytes() const = 0;

protected:
    TLayoutSurface &FSurface;
};

// About the memory a key takes, its texts included.
std::size_t KeyBytes(const TKey &key);

// A step that puts one key into the collection or takes it out again: the key, held while it
// is out, and its place in the collection.
class TKeyInOutStep : public TLayoutStep
{
protected:
    TKeyInOutStep(TLayoutSurface &surface, TKey *key, std::unique_ptr<TKey> held, int index)
        : TLayoutStep(surface), FKey(key), FHeld(std::move(held)), FIndex(index)
    {
    }
    void PutIn();
    void TakeOut();

    TKey *FKey;
    std::unique_ptr<TKey> FHeld;
    int FIndex;
};

// New Key: the key it added, held while undone.
class TNewKeyStep final : public TKeyInOutStep
{
public:
    TNewKeyStep(TLayoutSurface &surface, std::unique_ptr<TKey> key);
    QString Text() const override;
    void Redo() override { PutIn(); }
    void Undo() override { TakeOut(); }
    std::size_t Bytes() const override;
};

// Delete Key: the key it took out, held while done.
class TDeleteKeyStep final : public TKeyInOutStep
{
public:
    TDeleteKeyStep(TLayoutSurface &surface, TKey *key);
    QString Text() const override;
    void Redo() override { TakeOut(); }
    void Undo() override { PutIn(); }
    std::size_t Bytes() const override;

private:
    std::size_t FKeyBytes;
};

// Clear All, and Load Layout: the keys it took out, and those it put in while undone.
class TReplaceKeysStep final : public TLayoutStep
{
public:
    // Clear All when `keys` is empty.
    TReplaceKeysStep(TLayoutSurface &surface, TKeyList keys);
    QString Text() const override;
    void Redo() override;
    void Undo() override;
    std::size_t Bytes() const override;

private:
    void Swap();

    bool FClear;
    TKeyList FHeld;
    std::size_t FBytes = 0;
};

// Shift Left, Right, Up or Down: the offset, in layout units.
class TShiftKeysStep final : public TLayoutStep
{
public:
    TShiftKeysStep(TLayoutSurface &surface, int dx, int dy);
    QString Text() const override;
    void Redo() override;
    void Undo() override;
    std::size_t Bytes() const override;

private:
    void Move(int dx, int dy);

    int FDx;
    int FDy;
};

// Set Key Font: the font each key had and the font new keys got, runs of keys that had the same
// font keeping it once, as do equal fonts anywhere. Symbol keys keep their face (AssignKeyFont).
class TSetFontStep final : public TLayoutStep
{
public:
    TSetFontStep(TLayoutSurface &surface, const TFont &font);
    QString Text() const override;
    void Redo() override;
    void Undo() override;
    std::size_t Bytes() const override;

    // Whether the step would change anything.
    bool ChangesAny() const;

private:
    struct TRun
    {
        int Count;
        int Font;
    };
    TFont FFont;
    TFont FOldKeyFont;
    std::vector<TFont> FOldFonts;
    std::vector<TRun> FRuns;
};

// A drag: the keys it moved, each with its place before and after.
class TMoveKeysStep final : public TLayoutStep
{
public:
    struct TMove
    {
        TKey *Key;
        QPoint From;
        QPoint To;
    };
    TMoveKeysStep(TLayoutSurface &surface, std::vector<TMove> moves);
    QString Text() const override;
    void Redo() override;
    void Undo() override;
    std::size_t Bytes() const override;

private:
    std::vector<TMove> FMoves;
};

// Key Properties OK: the fields of the key before and after.
class TKeyPropertiesStep final : public TLayoutStep
{
public:
    // `before` holds the fields `key` had; `key` holds its new ones.
    TKeyPropertiesStep(TLayoutSurface &surface, TKey *key, std::unique_ptr<TKey> before);
    QString Text() const override;
    void Redo() override;
    void Undo() override;
    std::size_t Bytes() const override;

private:
    TKey *FKey;
    std::unique_ptr<TKey> FBefore;
    std::unique_ptr<TKey> FAfter;
};
