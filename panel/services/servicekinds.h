#pragma once
// Which kind of service a configuration item becomes: its id decides.

#include <QString>

class LayeredYaml;
class Service;
class ServiceHost;

// An ApacheService for "apache", a MysqlService for "mysql", a PonderaService for "pondera" (all
// of them sharing one machine, its paths and its interpreter), a plain Service for any other
// id. The caller owns the result. Raises what the constructor raises: yaml-cpp's conversion
// error for a "config" or command element that is not a text.
Service* makeService(ServiceHost* host, LayeredYaml* definition, const QString& id);
