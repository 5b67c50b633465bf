#pragma once
// What a service reads from the panel's hub: the user state, the product's code and the main
// window. The Controller implements it; the services keep a pointer and never own it. Breaks
// the cycle between the hub, which owns the services, and the services, which read through it.
//
// Every member may be called from any thread, unless it says otherwise, and raises nothing: a
// value of the wrong kind reads as absent.

#include <QString>

class QObject;
class YamlFile;

class ServiceHost {
public:
    virtual ~ServiceHost() = default;

    // The text at the dotted user-state key; empty when absent or not a scalar. A key whose last
    // part is "password" answers the revealed value.
    virtual QString userValue(const QString& dottedKey) const = 0;
    // The boolean at the key; the default when absent or not a boolean.
    virtual bool userBool(const QString& dottedKey, bool defaultValue) const = 0;
    // The one user-state document. Change it only through storeUserValues (userstate.h).
    virtual YamlFile* userState() const = 0;
    // The product's code ("kit"); empty when the configuration names none.
    virtual QString productCode() const = 0;
    // The main window as a QObject, for connections by signal and slot name; null while there
    // is none (and in a host without windows). User-interface thread.
    virtual QObject* mainWindowObject() const { return nullptr; }
};
