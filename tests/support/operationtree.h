#pragma once
// A panel tree whose services run under the stand-ins for one test: the stand-in tree's folder
// is the panel's root, so the process runner finds sc, net and the others in
// rigdock/platform/bin/, which also leads PATH; the stand-ins keep their state in the tree's own
// folder, and the tree's services run fakesvc on loopback ports.

#include "servicetree.h"
#include "standintree.h"

#include <QStringList>

#include <atomic>
#include <thread>

namespace detail {
// Made before the panel tree, which lives in its folder.
struct StandinHolder {
    StandinTree standins;
};
} // namespace detail

class OperationTree : private detail::StandinHolder, public ServiceTree {
public:
    OperationTree();
    ~OperationTree();

    bool isValid() const { return standins.isValid() && ServiceTree::isValid(); }
    StandinTree& standinTree() { return standins; }

    // Copies fakesvc to bin/<id>/bin/<id>.exe.
    bool addFakeService(const QString& id) const;
    // The definition of a service that runs bin/<id>/bin/<id>.exe on the port, registered with
    // sc create by its "serviceCommand"; extra lines follow.
    static QByteArray fakeServiceDefinition(const QString& id, const QString& windowsName, quint16 port,
                                            const QByteArray& extra = QByteArray());

    // Straight through the stand-ins, for a test's starting point; true when the tool succeeded.
    bool registerService(const QString& windowsName, const QString& executable, quint16 port) const;
    bool startService(const QString& windowsName) const;
    bool forceState(const QString& windowsName, const QString& state) const;
    QString binaryOf(const QString& windowsName) const;

    // Ends every service this tree registered and answers the processes that still run an
    // executable from inside the tree ("<pid> <path>"); empty when none does.
    QStringList endServices();

    // The running processes whose executable lies below the folder, as "<pid> <path>".
    static QStringList processesBelow(const QString& folder);

private:
    QByteArray m_oldPath;
};

// Windows' service manager reports a service stopped once its process has ended; the stand-ins
// keep a forced state (a pause, say) until the next control request. While it lives, this watch
// plays the manager's part for one service, and takes its time as the real one may: once the
// process has ended, the next "sc query" still sees the old state, and only then is the state
// forced to STOPPED.
class EndedProcessWatch {
public:
    EndedProcessWatch(const StandinTree& standins, const QString& windowsName, qint64 pid);
    ~EndedProcessWatch();
    EndedProcessWatch(const EndedProcessWatch&) = delete;
    EndedProcessWatch& operator=(const EndedProcessWatch&) = delete;

private:
    std::atomic<bool> m_done {false};
    std::thread m_thread;
};
