/*
 * Installs the built project into a temporary folder and hands out the paths and the environment
 * for running programs from there. The constructor runs the install to its end and keeps its
 * output, and m_valid records whether every step worked. environment() serves child processes,
 * including the reset in the destructor, while useInThisProcess() changes the calling process
 * itself.
 */
#include "installedtree.h"

#include <QDir>
#include <QFile>
#include <QProcess>

InstalledTree::InstalledTree(const QString& pattern) : m_dir(pattern)
{
    if (!m_dir.isValid())
        return;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(RIGDOCK_CMAKE), {QStringLiteral("--install"), QStringLiteral(RIGDOCK_BUILD_DIR),
                                                  QStringLiteral("--prefix"), m_dir.path()});
    // The order matters: the exit status means something only after the wait succeeded, and the
    // mode and the home folder are set only on a complete install. A failed start or 120 seconds
    // without an end makes the tree invalid.
    m_valid = install.waitForFinished(120000) && install.exitStatus() == QProcess::NormalExit
        && install.exitCode() == 0
        && QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                     | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                     | QFileDevice::ExeOther)
        && QDir(root()).mkpath(QStringLiteral("home"));
    // Read on failure too, with both channels merged, so the log can explain an invalid tree.
    m_log = install.readAll();
}

InstalledTree::~InstalledTree()
{
    if (!m_valid)
        return;
    QProcess reset;
    reset.setProcessEnvironment(environment());
    reset.start(path(QStringLiteral("rigdock/platform/bin/scsim")), {QStringLiteral("reset")});
    reset.waitForFinished(60000);
}

QString InstalledTree::root() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString InstalledTree::path(const QString& relative) const
{
    return root() + relative;
}

QString InstalledTree::scmRoot() const
{
    return path(QStringLiteral("scm"));
}

QString InstalledTree::keyFile() const
{
    return path(QStringLiteral("home/key/secret.key"));
}

QProcessEnvironment InstalledTree::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("RIGDOCK_SCM_ROOT"), scmRoot());
    environment.insert(QStringLiteral("RIGDOCK_KEY_FILE"), keyFile());
    // Lets the panel start on a machine without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

void InstalledTree::useInThisProcess() const
{
    // HOME and the display platform of the calling process stay as they are.
    qputenv("RIGDOCK_SCM_ROOT", QFile::encodeName(scmRoot()));
    qputenv("RIGDOCK_KEY_FILE", QFile::encodeName(keyFile()));
}

void InstalledTree::startPanel(QProcess* process) const
{
    // The environment has to be set before the start to reach the program. The caller keeps the
    // process and does the waiting.
    process->setProcessEnvironment(environment());
    process->start(path(QStringLiteral("tessaly")), QStringList());
}

QStringList InstalledTree::queries() const
{
    QFile log(scmRoot() + QStringLiteral("/logs/calls.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral("sc query"));
}
