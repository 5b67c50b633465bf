/*
 * Passes three user-interface events on as signals of one shared object.
 */
#include "gbus.h"

GBus* GBus::instance()
{
    static GBus* const bus = new GBus;
    return bus;
}

void GBus::emitPressed()
{
    emit pressed();
}

void GBus::emitMidified()
{
    emit midified();
}

void GBus::emitCloseMenu()
{
    emit closeMenu();
}
