#pragma once
// The panel installed for one test executable: `cmake --install` of this build into a fresh
// /tmp/tessaly_ui_<alnum> (mode 755, a path the install-path rule accepts), made the base
// path, with its own stand-in service-manager folder and key file. Going out of scope runs
// "scsim reset" on that folder only and removes the tree.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class InstalledTree final {
public:
    InstalledTree();
    ~InstalledTree();
    InstalledTree(const InstalledTree&) = delete;
    InstalledTree& operator=(const InstalledTree&) = delete;

    // Empty when the tree is ready, else what failed.
    QString error() const { return m_error; }
    // Ends with "/".
    QString root() const { return m_root; }
    QString path(const QString& relative) const { return m_root + relative; }
    QString scmRoot() const { return m_root + QStringLiteral("scm"); }

    // Writes the file below the tree, making its folder.
    bool writeFile(const QString& relative, const QByteArray& content, bool executable = false) const;
    QByteArray readFile(const QString& relative) const;
    // fakesvc as bin/<id>/bin/<id>.exe.
    bool addFakeService(const QString& id) const;

    struct Result {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // One of the installed stand-ins (sc, net, scsim, ...) over this tree's service manager.
    Result runTool(const QString& tool, const QStringList& arguments) const;

    // A "service" item of a service that runs bin/<id>/bin/<id>.exe on the port, registered
    // through "sc create"; further keys (indented by two blanks) follow.
    static QByteArray fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QByteArray& extra = QByteArray());
    // A loopback port free right now.
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    QString m_root;
    QString m_error;
};
