#pragma once
// The process-wide signal bus through which popup menus, the web-server panel and the service
// rows tell each other about mouse presses and settings changes. All senders and receivers live
// on the user-interface thread.

#include <QObject>

class GBus final : public QObject {
    Q_OBJECT

public:
    // The one bus, made without a parent on the first call and never destroyed. It belongs to the
    // thread that first asks, so the application asks on the user-interface thread before any
    // worker exists.
    static GBus* instance();

    void emitPressed();
    void emitMidified();
    void emitCloseMenu();

signals:
    // A mouse button was pressed anywhere in the application; open popup menus close.
    void pressed();
    // A port or an account was changed (the name is kept as the panel has always spelled it).
    void midified();
    // Every popup menu closes.
    void closeMenu();

private:
    GBus() = default;
};
