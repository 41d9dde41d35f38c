/*
 * Builds the tabs of class buttons from the design registry and keeps at most one button checked
 * across all pages. A click unchecks the others and announces the chosen class; the owner calls
 * ResetChoice once that class has been used.
 */
#include "ComponentPalette.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

ComponentPalette::ComponentPalette(QWidget *parent) : QTabWidget(parent)
{
    setObjectName(QStringLiteral("ComponentPalette"));
    setDocumentMode(true);
}

void ComponentPalette::Rebuild()
{
    while (count() > 0) {
        QWidget *page = widget(0);
        // removeTab only takes the page out of the tab widget; the page and its buttons still have
        // to be deleted.
        removeTab(0);
        delete page;
    }
    const TDesignRegistry &registry = TDesignRegistry::Instance();
    for (const QString &page : registry.Pages()) {
        auto *tab = new QWidget;
        tab->setObjectName(page);
        auto *layout = new QHBoxLayout(tab);
        layout->setContentsMargins(4, 2, 4, 2);
        for (const TComponentClass &componentClass : registry.PageClasses(page)) {
            const QString className = componentClass.ClassName();
            auto *button = new QToolButton(tab);
            button->setObjectName(className + QStringLiteral("Button"));
            button->setText(className);
            // A package brings a picture for each component it registers, named after the class;
            // a component without one shows its name.
            const QString picture = QStringLiteral(":/palette/%1.png").arg(className);
            if (QFile::exists(picture)) {
                button->setIcon(QIcon(picture));
                button->setIconSize(QSize(24, 24));
            }
            button->setToolTip(className);
            button->setCheckable(true);
            button->setAutoRaise(true);
            // Connected to clicked, which setChecked does not emit, so unchecking buttons from
            // code announces no choice.
            connect(button, &QToolButton::clicked, this,
                    [this, button, className] { ButtonClicked(button, className); });
            layout->addWidget(button);
        }
        layout->addStretch();
        addTab(tab, page);
    }
}

void ComponentPalette::ButtonClicked(QToolButton *button, const QString &className)
{
    // The button has already toggled when clicked arrives. Clicking the chosen button again
    // therefore finds it unchecked and sends nullptr, which returns to selecting.
    const bool chosen = button->isChecked();
    for (QToolButton *other : findChildren<QToolButton *>()) {
        if (other != button)
            other->setChecked(false);
    }
    emit ClassChosen(chosen ? TDesignRegistry::Instance().FindClass(className) : nullptr);
}

void ComponentPalette::ResetChoice()
{
    // Emits no ClassChosen: whoever resets the palette must clear its own pending class.
    for (QToolButton *button : findChildren<QToolButton *>())
        button->setChecked(false);
}

QToolButton *ComponentPalette::ClassButton(const QString &className) const
{
    // Relies on the object name given in Rebuild, and the search reaches the buttons on all pages.
    return findChild<QToolButton *>(className + QStringLiteral("Button"));
}
