#pragma once
// A tree laid out by the project's install ("cmake --install <build> --prefix <folder>") into a
// fresh folder below /tmp (mode 0755), with a home folder, a stand-in state folder and a key
// file of its own for the programs it runs. Going out of scope runs "scsim reset" on that
// state folder only and removes the tree.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QProcess;

class InstalledTree {
public:
    // The folder name's pattern; "XXXXXX" becomes letters.
    explicit InstalledTree(const QString& pattern = QStringLiteral("/tmp/rvtXXXXXX"));
    ~InstalledTree();
    InstalledTree(const InstalledTree&) = delete;
    InstalledTree& operator=(const InstalledTree&) = delete;

    bool isValid() const { return m_valid; }
    // What the install printed, for a failure message.
    QByteArray installLog() const { return m_log; }
    // Ends with "/".
    QString root() const;
    QString path(const QString& relative) const;
    QString scmRoot() const;
    QString keyFile() const;

    // The system's environment with this tree's home, state folder, key file and the
    // offscreen display.
    QProcessEnvironment environment() const;
    // Sets this process's environment variables of the stand-ins and the key file to the tree's.
    void useInThisProcess() const;
    // Starts tessaly of this tree in its environment.
    void startPanel(QProcess* process) const;
    // The "sc query" lines of the stand-ins' call log.
    QStringList queries() const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QByteArray m_log;
};
