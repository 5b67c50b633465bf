#pragma once
// The checks the user interface runs before it installs a service: a port that is free on this
// machine and held by no other service, and a database password that meets the password rule.
// They keep nothing between calls; what they decide goes into the substitution variables and
// the user-state file (saved at once), from which the install reads it. They never block an
// install: the caller always goes on.
//
// User-interface thread only: the password prompt opens a modal dialog. They take no
// operation mutex.

#include <QList>
#include <QString>

#include <functional>

class QWidget;
class Service;
class YamlFile;

// What the password prompt answers. On acceptance the prompt has already published the new
// password as the variable it was asked about.
struct PasswordAnswer { bool accepted = false; QString password; };
using PasswordPrompt = std::function<PasswordAnswer(const QString& variable, const QString& current)>;
// The prompt that askMysqlPassword calls; the user interface sets it. Unset (or set empty),
// every prompt counts as cancelled.
void setPasswordPrompt(PasswordPrompt prompt);

// A service that is not installed (cached state "UNKNOWN") and whose port may move keeps its
// port when the port is free and no other service's "_PORT" variable holds it; otherwise it
// gets the first such port of its candidates ("autoPorts" [a, b], else its definition's port
// up to 65535), set as <ID>_PORT and stored as <id>.port. An empty port stays empty. One
// netstat listing serves the whole walk.
void assignFreePort(Service* service, YamlFile* userState);
// assignFreePort for each service, in list order.
void assignFreePorts(QList<Service*> services, YamlFile* userState);

// askMysqlPassword when the service is "mysql" and not installed (cached state "UNKNOWN").
// The parent is passed on and not used: the prompt opens without one.
void checkMysqlPassword(Service* service, YamlFile* userState, QWidget* parent);
// askMysqlPassword once when some listed service is such a "mysql".
void checkMysqlPasswords(const QList<Service*>& services, YamlFile* userState, QWidget* parent);
// Prompts for a new MYSQL_PASSWORD when the current one is set and breaks the password rule;
// an accepted one is stored protected as mysql.password and saved.
void askMysqlPassword(YamlFile* userState);
