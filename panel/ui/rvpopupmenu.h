#pragma once
// The panel's self-drawn menus, shaped by the theme's style sheet (which selects RvPopupButton by
// class name, so neither class may move into a namespace).
//
// RvPopupMenu is a plain child widget, not a top-level popup: its owner places and shows it. It
// closes on a mouse press outside itself and its open submenus (GBus::pressed) and when an entry
// without a submenu is clicked anywhere (GBus::closeMenu); a submenu (nested) ignores both and
// is hidden by its menu. User-interface thread only.

#include "gscale.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class RvPopupButton;

class RvPopupMenu : public QWidget, public GScale {
    Q_OBJECT

public:
    explicit RvPopupMenu(QWidget* parent);

    // Sizes the entry to its hint and appends it; the menu becomes its parent.
    void addButton(RvPopupButton* entry);
    // A widget hidden together with the menu; not owned, may be null.
    void setCompanion(QWidget* widget);
    // A nested menu (a submenu) ignores the bus.
    void setNested(bool value);
    bool isNested() const { return m_nested; }
    void hideSubMenus();
    // Every entry's sizes, then the menu's own; after the entries' texts changed.
    void adjustSizes();

public slots:
    // On every mouse press: closes unless the pointer is on the menu or on an open submenu.
    void closeMenu();
    // Closes the menu, its submenus and its companion.
    void forceCloseMenu();

private:
    void hideAll();

    QVBoxLayout* m_layout = nullptr;
    QList<RvPopupButton*> m_buttons;
    bool m_nested = false;
    QPointer<QWidget> m_companion;
};

// An entry of an RvPopupMenu: a push button with an optional check mark, opening its submenu
// when the pointer enters it.
class RvPopupButton : public QPushButton, public GScale {
    Q_OBJECT

public:
    // The entry gets the menu as parent when the menu adds it.
    explicit RvPopupButton(RvPopupMenu* menu);

    // The entry opens subMenu (not owned) beside itself; subMenu becomes nested and hidden.
    void setSubMenu(RvPopupMenu* subMenu);
    RvPopupMenu* subMenu() const { return m_subMenu; }
    void hideSubMenu();
    // The submenu's size, then the entry's own.
    void adjustSizes();
    // Whether the submenu is open and the pointer lies inside it.
    bool isCursorInSubMenu() const;
    void showCheckMark(bool value);

protected:
    void enterEvent(QEvent* event) override;

private slots:
    void onClicked();

private:
    RvPopupMenu* m_menu = nullptr;
    QPointer<RvPopupMenu> m_subMenu;
    QLabel* m_checkMark = nullptr;
    bool m_checked = false;
};
