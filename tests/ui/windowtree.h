#pragma once
// The panel installed for one window test: the project's install into a fresh
// /tmp/tessaly_ui_<letters> (InstalledTree), used by this process (its stand-in state folder
// and key file, short settle and stop times) and made the base path. Going out of scope runs
// "scsim reset" on that state folder only and removes the tree.

#include "installedtree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class WindowTree final {
public:
    WindowTree();

    // Empty when the tree is ready, else what failed.
    QString error() const { return m_error; }
    // Ends with "/".
    QString root() const { return m_tree.root(); }
    QString path(const QString& relative) const { return m_tree.path(relative); }
    QString scmRoot() const { return m_tree.scmRoot(); }

    // Writes the file below the tree, making its folder.
    bool writeFile(const QString& relative, const QByteArray& content) const;
    QByteArray readFile(const QString& relative) const;
    // fakesvc as bin/<id>/bin/<id>.exe.
    bool addFakeService(const QString& id) const;

    // A "service" item of a service that runs bin/<id>/bin/<id>.exe on the port, registered
    // through "sc create"; further keys (one per line, unindented) follow.
    static QByteArray fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QByteArray& extra = QByteArray());
    // A loopback port free right now; 0 when none could be had.
    static quint16 freePort();

private:
    InstalledTree m_tree;
    QString m_error;
};
