/*
 * Builds two services from definitions written inline, each over the same TestHost.
 */
#include "dialogservices.h"

#include "definitions.h"
#include "layeredyaml.h"
#include "paths.h"
#include "service.h"
#include "servicekinds.h"
#include "testhost.h"

DialogServices::DialogServices()
    : m_host(std::make_unique<TestHost>(appPath(QStringLiteral("tmp/rigdock.yml"))))
{
    m_definitions.push_back(definitionFrom(QByteArray(),
                                           "title: \"Apache\"\nserviceName: \"false\"\nport: \"8080\"\n"
                                           "account: \"admin\"\npassword: \"Admin123\"\n"));
    // The raw pointer stays good when the vector grows later: that moves the unique_ptr, not the
    // definition. Members are destroyed in reverse order, so the services go before the
    // definitions and the host.
    m_web.reset(makeService(m_host.get(), m_definitions.back().get(), QStringLiteral("apache")));
    m_definitions.push_back(definitionFrom(QByteArray(),
                                           "title: \"MySQL\"\nserviceName: \"false\"\nport: \"3306\"\n"
                                           "account: \"root\"\npassword: \"Root123\"\n"));
    m_database.reset(makeService(m_host.get(), m_definitions.back().get(), QStringLiteral("mysql")));
}

DialogServices::~DialogServices() = default;
