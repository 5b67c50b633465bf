#pragma once
// Several services driven as one: a configuration item whose "serviceName" is a sequence, each
// element defining one member. Every operation is carried out on the members in their order;
// the group writes no files and runs no commands of its own, and sends no messages of its own:
// a failure shows as the failing member's reports and the answer false. A failing member ends
// an operation at once, leaving the members before it as they are and those after untouched.
//
// The members are made and owned by the group, read without a lock after construction.

#include "service.h"

#include <memory>
#include <vector>

namespace YAML {
class Node;
}

class GroupService final : public Service {
public:
    // Loads the members; an element that is not a map with a key, or whose member cannot be
    // built, is skipped with a debug line.
    GroupService(ServiceHost* host, LayeredYaml* definition, const QString& id);
    ~GroupService() override;

    QList<Service*> members() const;

    // Empty: the group is no Windows service of its own.
    QString serviceName() const override;
    // Whether a member has the id; the group's own id is not compared.
    bool isName(const QString& id) const override;
    void refreshState() override;
    // Every member is one; true without members.
    bool isWindowsService() const override;
    // The group's own variables, then each member's.
    void registerVars() override;
    // The furthest of the members' fresh states in the order START_PENDING, RUNNING, PAUSED,
    // STOP_PENDING, STOPPED, UNKNOWN; START_PENDING without members.
    QString queryState() const override;
    // True: each member writes its files in its own install.
    bool writeConfigs(bool continueOnError, SendProxy* proxy) override;
    bool runCommands(bool continueOnError, SendProxy* proxy) override;
    void afterWindowCreated() override;
    // A missing group: each member silently removed when present, then installed.
    bool installServiceImpl(SendProxy* proxy) override;
    // Every present member removed by force.
    bool uninstallServiceImpl(SendProxy* proxy) override;
    // A stopped group: each member started, installed or replaced by its fresh state, silently.
    bool startServiceImpl(SendProxy* proxy) override;
    // Every running member stopped.
    bool stopServiceImpl(SendProxy* proxy) override;
    bool removeServiceImpl(SendProxy* proxy) override;
    bool restartOrInstall(SendProxy* proxy) override;
    bool ensureRunning(SendProxy* proxy) override;

private:
    void loadMembers();
    void loadMember(const YAML::Node& element, int position);

    std::vector<std::unique_ptr<LayeredYaml>> m_memberDefinitions;
    // Declared after their definitions, so they go first.
    std::vector<std::unique_ptr<Service>> m_members;
};
