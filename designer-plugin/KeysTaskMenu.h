#pragma once

// "Edit Keys…" on a TOvolan in Qt Designer: our layout editor over a copy of the keys, and the
// result written back as one undoable change of the KeysLayout property.

#include <QtDesigner/QDesignerTaskMenuExtension>
#include <QtDesigner/QExtensionFactory>

#include <QPointer>

class QAction;
class QExtensionManager;
class TOvolan;

class TKeysTaskMenu : public QObject, public QDesignerTaskMenuExtension
{
    Q_OBJECT
    Q_INTERFACES(QDesignerTaskMenuExtension)
public:
    TKeysTaskMenu(TOvolan *keyboard, QObject *parent);

    QAction *preferredEditAction() const override { return FEditKeysAction; }
    QList<QAction *> taskActions() const override { return {FEditKeysAction}; }

private:
    void EditKeys();

    QPointer<TOvolan> FKeyboard;
    QAction *FEditKeysAction;
};

class TKeysTaskMenuFactory : public QExtensionFactory
{
    Q_OBJECT
public:
    explicit TKeysTaskMenuFactory(QExtensionManager *parent);

protected:
    QObject *createExtension(QObject *object, const QString &iid, QObject *parent) const override;
};
