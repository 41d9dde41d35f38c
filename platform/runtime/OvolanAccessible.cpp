/*
 * Presents an on-screen keyboard to Qt's accessibility layer as a group whose children are its
 * keys, each a button with a name, a screen rectangle, a state and a press action. The factory
 * makes the group's interface, which makes a key's interface when it is first asked for and keeps
 * its id by key pointer. Key interfaces carry the keyboard's KeysGeneration and count as invalid
 * once that number moves on. In the other direction, the announcer compares keys with what it saw
 * last and sends events through the same interfaces.
 */
#include "OvolanAccessible.h"

#include "KeyNames.h"
#include "Ovolan_p.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

namespace {

bool IsLatchOrLockKey(const TKey *key)
{
    return key->KeyType == ktShift || key->KeyType == ktAltGr || key->KeyType == ktCapsLock;
}

// A key of a keyboard: not a QObject, so the keyboard's interface makes and keeps one for each
// key, and drops them all when the keys change.
class TKeyAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TKeyAccessible(TOvolan *keyboard, TKey *key, quint64 generation)
        : FKeyboard(keyboard), FKey(key), FGeneration(generation)
    {
    }

    bool isValid() const override
    {
        // FKey may be dangling once the generation differs, so a use of it has to come after this
        // test.
        return FKeyboard && TOvolanPrivate::Get(FKeyboard)->KeysGeneration == FGeneration;
    }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        // The keyboard may be a child widget without a native window, so the handle is taken from
        // its top-level widget; it is null until that window has been created.
        return FKeyboard ? FKeyboard->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return FKeyboard ? QAccessible::queryAccessibleInterface(FKeyboard.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return KeyAccessibleName(FKeyboard, FKey);
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // toAlignedRect rounds outward, so a key from 10.4 to 30.6 is reported as 10 to 31 and no
        // edge is cut off.
        const QRect local = FKeyboard->KeyRect(FKey).toAlignedRect();
        return QRect(FKeyboard->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !FKeyboard->isVisible() || FKeyboard->KeyRect(FKey).isEmpty();
        state.disabled = FKeyboard->IsDesigning();
        const bool down = FKeyboard->IsKeyDown(FKey);
        state.pressed = down;
        if (IsLatchOrLockKey(FKey)) {
            state.checkable = true;
            state.checked = down;
        }
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid() || FKeyboard->IsDesigning())
            return;
        // Later, as a button's click: the tool's call returns before the key types, so a
        // receiver that opens a modal window does not hold it.
        TOvolan *keyboard = FKeyboard;
        // The lambda copies what it needs instead of capturing this, because this interface can be
        // deleted before the queued call runs. The keyboard and the generation are tested again
        // then, since either can have changed in between.
        QMetaObject::invokeMethod(
            keyboard,
            [keyboard = QPointer<TOvolan>(keyboard), key = FKey, generation = FGeneration] {
                if (keyboard && TOvolanPrivate::Get(keyboard)->KeysGeneration == generation)
                    TOvolanPrivate::Get(keyboard)->ActOnKey(key, false);
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TOvolan> FKeyboard;
    TKey *FKey;
    quint64 FGeneration;
};

class TOvolanAccessible : public QAccessibleWidget
{
public:
    explicit TOvolanAccessible(TOvolan *keyboard)
        : QAccessibleWidget(keyboard, QAccessible::Grouping)
    {
    }
    ~TOvolanAccessible() override { Drop(); }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = QCoreApplication::translate("KeyNames", "On-screen keyboard");
        return text;
    }
    int childCount() const override { return Keyboard()->GetKeys()->GetCount(); }
    QAccessibleInterface *child(int index) const override
    {
        const TKeyCollection *keys = Keyboard()->GetKeys();
        if (index < 0 || index >= keys->GetCount())
            return nullptr;
        return KeyInterface(keys->GetItem(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        Refresh();
        // Only keys whose interface has been asked for are in the map, so a child from elsewhere
        // ends at -1.
        for (auto it = FIds.cbegin(); it != FIds.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return Keyboard()->GetKeys()->IndexOf(it.key());
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        TKey *key = Keyboard()->KeyAt(Keyboard()->mapFromGlobal(QPointF(x, y)));
        return key ? KeyInterface(key) : nullptr;
    }

    // Gives the same interface for a key for as long as the keys stay. Refresh comes first: it
    // empties the map if the generation moved, so the lookup cannot hit an old entry.
    QAccessibleInterface *KeyInterface(TKey *key) const
    {
        Refresh();
        const auto found = FIds.constFind(key);
        if (found != FIds.constEnd())
            return QAccessible::accessibleInterface(found.value());
        auto *iface = new TKeyAccessible(Keyboard(), key, FGeneration);
        FIds.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

private:
    TOvolan *Keyboard() const { return static_cast<TOvolan *>(widget()); }
    // Interfaces of keys that are gone must not answer for new keys at the same address.
    void Refresh() const
    {
        const quint64 generation = TOvolanPrivate::Get(Keyboard())->KeysGeneration;
        if (generation != FGeneration) {
            Drop();
            FGeneration = generation;
        }
    }
    void Drop() const
    {
        // Deleting by id also destroys the interface object, so pointers handed out earlier are
        // dead after this.
        for (const QAccessible::Id id : std::as_const(FIds))
            QAccessible::deleteAccessibleInterface(id);
        FIds.clear();
    }

    mutable QHash<const TKey *, QAccessible::Id> FIds;
    mutable quint64 FGeneration = 0;
};

QAccessibleInterface *OvolanAccessibleFactory(const QString &, QObject *object)
{
    if (auto *keyboard = qobject_cast<TOvolan *>(object))
        return new TOvolanAccessible(keyboard);
    return nullptr;
}

} // namespace

void InstallOvolanAccessibility()
{
    // Each TOvolanAids constructor calls this, but a static local is initialised once, so the
    // factory is registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(OvolanAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QString KeyAccessibleName(const TOvolan *keyboard, const TKey *key)
{
    const TKeyLevel level = keyboard->KeyLevel(key);
    QString value = key->GetKeyValue(level);
    // A key with no value at the shown level is named from its normal value instead.
    if (value.isEmpty())
        value = key->GetKeyValue(klNormal);
    return SpokenKeyName(*key, keyboard->ShownCaption(key), value);
}

void TKeyAnnouncer::Announce()
{
    // With no tool listening the snapshot goes stale, so it is marked invalid; the first call
    // after a tool appears then records the keys instead of announcing old differences.
    if (!QAccessible::isActive()) {
        FValid = false;
        return;
    }
    const TKeyCollection *keys = FKeyboard->GetKeys();
    // Decided before the resize, which would make the sizes agree. A different count means the
    // entries of FSeen no longer line up with the keys by index.
    const bool announce = FValid && FSeen.size() == keys->GetCount();
    FSeen.resize(keys->GetCount());
    FValid = true;
    auto *self = static_cast<TOvolanAccessible *>(QAccessible::queryAccessibleInterface(FKeyboard));
    for (int i = 0; i < keys->GetCount(); ++i) {
        TKey *key = keys->GetItem(i);
        TSeen now{KeyAccessibleName(FKeyboard, key), FKeyboard->IsKeyDown(key)};
        TSeen &seen = FSeen[i];
        if (announce && self) {
            if (now.Name != seen.Name) {
                QAccessibleEvent event(self->KeyInterface(key), QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (now.Down != seen.Down) {
                QAccessible::State changed;
                // In this event a set flag means that the state changed, not that it is now on;
                // tools read the new value from the interface's state().
                changed.pressed = true;
                changed.checked = IsLatchOrLockKey(key);
                QAccessibleStateChangeEvent event(self->KeyInterface(key), changed);
                QAccessible::updateAccessibility(&event);
            }
        }
        seen = std::move(now);
    }
}

void TKeyAnnouncer::KeysReplaced()
{
    // Clearing the flag first makes the Announce below silent: it only records the new keys as the
    // base for later comparisons.
    FValid = false;
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(FKeyboard, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
    Announce();
}
