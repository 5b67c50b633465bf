/*
 * Points the process at a private panel tree through environment variables and the panel's root
 * path, then creates the folders the tree needs. Both constructors end in setUp() if their folder
 * exists; otherwise the tree stays invalid. These settings belong to the whole process, so two
 * trees can't be in use at once.
 */
#include "servicetree.h"

#include "paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

ServiceTree::ServiceTree() : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/rvtXXXXXX")))
{
    if (!m_dir->isValid())
        return;
    // The slash matters, because path() simply joins the strings.
    m_root = m_dir->path() + QLatin1Char('/');
    setUp();
}

ServiceTree::ServiceTree(const QString& root) : m_root(root)
{
    if (QFileInfo(root).isDir())
        setUp();
}

ServiceTree::~ServiceTree()
{
    // Runs before m_dir is destroyed, so the root path no longer points at the folder when it is
    // removed. A tree in a borrowed folder has no m_dir and leaves it in place.
    setRootPath(QString());
    qunsetenv("ProgramFiles");
    qunsetenv("LOCALAPPDATA");
}

void ServiceTree::setUp()
{
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(path(QStringLiteral("key/secret.key"))));
    qputenv("ProgramFiles", QFile::encodeName(path(QStringLiteral("ProgramFiles"))));
    qputenv("LOCALAPPDATA", QFile::encodeName(path(QStringLiteral("LocalAppData"))));
    setRootPath(root());
    m_valid = makeDir(QStringLiteral("tmp")) && makeDir(QStringLiteral("ProgramFiles"))
        && makeDir(QStringLiteral("LocalAppData"));
}

QString ServiceTree::root() const
{
    return m_root;
}

QString ServiceTree::path(const QString& relative) const
{
    return root() + relative;
}

QString ServiceTree::userStatePath() const
{
    return path(QStringLiteral("tmp/rigdock.yml"));
}

bool ServiceTree::makeDir(const QString& relative) const
{
    return QDir(root()).mkpath(relative);
}

bool ServiceTree::writeFile(const QString& relative, const QByteArray& content, bool executable) const
{
    const QString file = path(relative);
    if (!QDir().mkpath(QFileInfo(file).path()))
        return false;
    QFile out(file);
    // A short write counts as failure too.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        return false;
    out.close();
    if (!executable)
        return true;
    return out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                              | QFileDevice::ExeOther);
}

QByteArray ServiceTree::readFile(const QString& relative) const
{
    QFile in(path(relative));
    // A missing file and an empty one both give empty bytes.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}
