/*
 * Picks the class to construct by comparing the id with three fixed names; the comparison is
 * case-sensitive, so "Apache" would give a plain Service.
 */
#include "servicekinds.h"

#include "apacheservice.h"
#include "mysqlservice.h"
#include "ponderaservice.h"
#include "service.h"

Service* makeService(ServiceHost* host, LayeredYaml* definition, const QString& id)
{
    if (id == QLatin1String("apache"))
        return new ApacheService(host, definition, id);
    if (id == QLatin1String("mysql"))
        return new MysqlService(host, definition, id);
    if (id == QLatin1String("pondera"))
        return new PonderaService(host, definition, id);
    return new Service(host, definition, id);
}
