#pragma once
// Services for the port and account dialogs of the tests that only show them: a web server and
// a database, over a hub stand-in whose user state lies in the current tree. No Windows service
// behind either, so nothing asks the service manager.

#include <memory>
#include <vector>

class LayeredYaml;
class Service;
class TestHost;

class DialogServices final {
public:
    // Call after the tree has become the base path.
    DialogServices();
    ~DialogServices();

    // "Apache" on port 8080, account editable.
    Service* web() const { return m_web.get(); }
    // "MySQL" with the account "root": its account field is disabled.
    Service* database() const { return m_database.get(); }

private:
    std::unique_ptr<TestHost> m_host;
    std::vector<std::unique_ptr<LayeredYaml>> m_definitions;
    std::unique_ptr<Service> m_web;
    std::unique_ptr<Service> m_database;
};
