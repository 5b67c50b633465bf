#pragma once
// The private tree of one virtual-machine test, over the services' operation tree (its own
// stand-in state folder, the base path at its root, Program Files and the local
// application-data folder inside it): a working folder holding etc/pondera/ with the appliance
// and installer fixtures (the test process changes into it, as the panel's working folder),
// HOME inside the tree and VBOX_USER_HOME unset. Going out of scope restores the working folder
// and HOME and runs "scsim reset" on this tree's state folder only.

#include "operationtree.h"
#include "standintree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class VmTree {
public:
    VmTree();
    ~VmTree();
    VmTree(const VmTree&) = delete;
    VmTree& operator=(const VmTree&) = delete;

    bool isValid() const { return m_valid; }
    OperationTree& operationTree() const { return *m_tree; }
    const StandinTree& standins() const { return m_tree->standinTree(); }
    QString path(const QString& relative) const { return m_tree->path(relative); }
    QString workDir() const { return path("work"); }
    QString programFiles() const { return path("ProgramFiles"); }
    QString localAppData() const { return path("LocalAppData"); }
    QString manager() const { return installDir() + "/VBoxManage.exe"; }
    QString home() const { return path("home"); }
    // Where the panel installs VirtualBox, and its VirtualBox home.
    QString installDir() const { return programFiles() + "/Pondera/data/.VirtualBox"; }
    QString userHome() const { return localAppData() + "/Pondera/.VirtualBox"; }

    // A switch file of the stand-ins (RIGDOCK_SCM_ROOT/knobs/<name>).
    bool setKnob(const QString& name, const QByteArray& value = QByteArray()) const;

    // Runs a program (a stand-in by name, or a path) in the working folder, with VBOX_USER_HOME
    // set to home when it is not empty; bounded by timeoutMs.
    StandinTree::Result run(const QString& program, const QStringList& arguments, const QString& vboxHome = QString(),
                            int timeoutMs = 60000) const;

    // The machines of a VirtualBox home, one line each in registration order:
    // "<name> <state> rules=<rule,...> folders=<name:flags,...> resets=<n> units=<n,...>";
    // a flag list is made of ro, transient, auto and @<mount point>.
    QStringList machines(const QString& vboxHome) const;
    // The input logs of the interactive interpreters, in the order they started (by pid).
    QList<QByteArray> interpreterInputs() const;
    // Lines of the call log naming the tool ("vboxmanage", "msiexec", ...).
    QStringList callsOf(const QString& tool) const;

private:
    std::unique_ptr<OperationTree> m_tree;
    QString m_previousWorkDir;
    QByteArray m_previousHome;
    bool m_valid = false;
};
