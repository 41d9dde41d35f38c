#pragma once

#include "DesignIntf.h"

#include <QTabWidget>

class QToolButton;

// The component palette: one tab per registered page, one button per class. A checked button
// chooses the class the next click on the form places.
class ComponentPalette : public QTabWidget
{
    Q_OBJECT
public:
    explicit ComponentPalette(QWidget *parent = nullptr);

    // Builds the tabs from what the packages registered.
    void Rebuild();
    // Unchecks the chosen class, as after it was placed.
    void ResetChoice();
    // The button of `className` (named "<className>Button"), or nullptr.
    QToolButton *ClassButton(const QString &className) const;

signals:
    // The class to place next, or nullptr for selecting.
    void ClassChosen(const TComponentClass *componentClass);

private:
    void ButtonClicked(QToolButton *button, const QString &className);
};
