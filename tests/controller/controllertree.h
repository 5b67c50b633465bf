#pragma once
// A panel tree for one Controller test: a fresh folder below /tmp (never $TMPDIR, which may hold
// a "." or a "-"), mode 0755, with the built stand-ins in rigdock/platform/bin/, its own
// stand-in state folder and its own key file. While it lives its folder is the panel's base
// path. Going out of scope runs "scsim reset" on its own state folder and removes the tree.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ControllerTree {
public:
    // The folder name's pattern; "XXXXXX" becomes letters.
    explicit ControllerTree(const QString& pattern = QStringLiteral("/tmp/rvtXXXXXX"));
    ~ControllerTree();
    ControllerTree(const ControllerTree&) = delete;
    ControllerTree& operator=(const ControllerTree&) = delete;

    bool isValid() const { return m_valid; }
    // Ends with "/".
    QString root() const;
    QString path(const QString& relative) const;
    QString scmRoot() const;

    // Writes the file, making its folder; an executable one gets mode 0755.
    bool writeFile(const QString& relative, const QByteArray& content, bool executable = false) const;
    QByteArray readFile(const QString& relative) const;
    bool exists(const QString& relative) const;
    // The shipped configuration, the installation copy and the user state.
    bool writeShipped(const QByteArray& yaml) const;
    bool writeInstallation(const QByteArray& yaml) const;
    bool writeUserState(const QByteArray& yaml) const;

    struct Result {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // A stand-in tool (by name) or any program (by path), in this tree's environment.
    Result run(const QString& tool, const QStringList& arguments, int timeoutMs = 60000) const;
    QStringList calls() const;

    // A service of the stand-ins running fakesvc on the port; created, or created and started.
    bool createService(const QString& windowsName, quint16 port, const QStringList& fakesvcOptions = {}) const;
    bool startService(const QString& windowsName) const;
    bool forceState(const QString& windowsName, const QString& state) const;

    // Copies fakesvc to bin/<id>/bin/<id>.exe.
    bool addFakeService(const QString& id) const;
    // The item of a service that runs bin/<id>/bin/<id>.exe on the port, registered by its
    // "serviceCommand" with the options given to fakesvc; indented for a "service" list.
    static QByteArray fakeServiceItem(const QString& id, const QString& windowsName, quint16 port,
                                      const QString& fakesvcOptions = QString());

    static QString fakesvc();
    static quint16 freePort();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
