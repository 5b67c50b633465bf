#pragma once
// A private panel tree for one test: a temporary folder below the system temp folder
// ("rvtXXXXXX", a path without dots) made the panel's root path, with its own key file for the
// secret store and its own Program Files and local application-data folders (ProgramFiles,
// LocalAppData), where a virtual-machine service puts its folders. Removed, with everything in
// it, when it goes out of scope.

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryDir;

class ServiceTree {
public:
    ServiceTree();
    // A tree in a folder that someone else made and removes; root ends with "/".
    explicit ServiceTree(const QString& root);
    ~ServiceTree();
    ServiceTree(const ServiceTree&) = delete;
    ServiceTree& operator=(const ServiceTree&) = delete;

    bool isValid() const { return m_valid; }
    // Ends with "/".
    QString root() const;
    QString path(const QString& relative) const;
    // The user-state file of the panel, root + "tmp/rigdock.yml".
    QString userStatePath() const;

    bool makeDir(const QString& relative) const;
    // Writes the file, making its folder; an executable one gets mode 0755.
    bool writeFile(const QString& relative, const QByteArray& content, bool executable = false) const;
    QByteArray readFile(const QString& relative) const;

private:
    void setUp();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    bool m_valid = false;
};
