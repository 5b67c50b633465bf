/*
 * Builds the folder tree of one test, runs programs inside it, and turns what they leave behind, a
 * YAML list of machines and log files, into strings a test can compare. The constructor creates
 * folders and copies fixtures first, and changes HOME, VBOX_USER_HOME and the working folder only
 * once that has worked. Those settings belong to the whole process, so two trees alive at once
 * would overwrite each other's. Child processes started by run() inherit them, and the reading
 * methods look at the files afterwards.
 */
#include "vmtree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

#include <yaml-cpp/yaml.h>

namespace {

// QFile::copy does not overwrite, so a file of the same name already in the folder makes this
// return false.
bool copyFixture(const QString& name, const QString& folder)
{
    return QFile::copy(QStringLiteral(RIGDOCK_VM_FIXTURES "/") + name, folder + "/" + name);
}

// A read-only, auto-mounted folder "data" at "/mnt" on host path "/srv" gives
// "data:ro+auto+@/mnt:/srv"; with no flags it gives "data::/srv". A missing key makes as<>()
// throw.
QString folderFlags(const YAML::Node& folder)
{
    QStringList flags;
    if (folder["readonly"].as<bool>())
        flags << "ro";
    if (folder["transient"].as<bool>())
        flags << "transient";
    if (folder["automount"].as<bool>())
        flags << "auto";
    const std::string point = folder["auto_mount_point"].as<std::string>();
    if (!point.empty())
        flags << "@" + QString::fromStdString(point);
    return QString::fromStdString(folder["name"].as<std::string>()) + ":" + flags.join('+') + ":"
        + QString::fromStdString(folder["host_path"].as<std::string>());
}

// A missing list reads as empty, while a missing name, state or reset_count throws.
QString machineLine(const YAML::Node& machine)
{
    QStringList rules, folders, units;
    for (const YAML::Node& rule : machine["nat_rules"])
        rules << QString::fromStdString(rule.as<std::string>());
    for (const YAML::Node& folder : machine["shared_folders"])
        folders << folderFlags(folder);
    for (const YAML::Node& unit : machine["ignored_units"])
        units << QString::number(unit.as<int>());
    return QString::fromStdString(machine["name"].as<std::string>()) + " "
        + QString::fromStdString(machine["state"].as<std::string>()) + " rules=" + rules.join('|')
        + " folders=" + folders.join('|') + " resets=" + QString::number(machine["reset_count"].as<int>())
        + " units=" + units.join(',');
}

} // namespace

VmTree::VmTree() : m_tree(std::make_unique<OperationTree>())
{
    if (!m_tree->isValid())
        return;
    const QString fixtures = workDir() + "/etc/pondera";
    if (!QDir().mkpath(fixtures) || !QDir().mkpath(programFiles()) || !QDir().mkpath(localAppData())
        || !QDir().mkpath(home()) || !copyFixture("Pondera.ova", fixtures)
        || !copyFixture("VirtualBox-6.1.38-r153438.msi", fixtures))
        return;
    // The old values are saved before the first change, and a non-empty m_previousWorkDir later
    // tells the destructor that this point was reached.
    m_previousWorkDir = QDir::currentPath();
    m_previousHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home()));
    qunsetenv("VBOX_USER_HOME");
    m_valid = QDir::setCurrent(workDir());
}

VmTree::~VmTree()
{
    // m_tree is destroyed after this body, so the process has left the work folder by then.
    if (!m_previousWorkDir.isEmpty())
        QDir::setCurrent(m_previousWorkDir);
    qputenv("HOME", m_previousHome);
}

bool VmTree::setKnob(const QString& name, const QByteArray& value) const
{
    QFile knob(standins().scmRoot() + "/knobs/" + name);
    // The folder has to exist before open() can create the file. An empty value still counts as
    // success, since 0 bytes written equals size 0.
    return QDir().mkpath(standins().scmRoot() + "/knobs") && knob.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && knob.write(value) == value.size();
}

StandinTree::Result VmTree::run(const QString& program, const QStringList& arguments, const QString& vboxHome,
                                int timeoutMs) const
{
    QProcess process;
    process.setWorkingDirectory(workDir());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!vboxHome.isEmpty())
        environment.insert("VBOX_USER_HOME", vboxHome);
    process.setProcessEnvironment(environment);
    process.start(program.contains('/') ? program : standins().toolDir() + program, arguments);
    StandinTree::Result result;
    if (!process.waitForStarted(10000))
        return result;
    // End of input lets a program that reads its standard input finish instead of waiting for the
    // timeout.
    process.closeWriteChannel();
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    // A crash and a kill after the timeout both give -1; result.finished tells them apart. Output
    // written before the kill is still collected below.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

QStringList VmTree::machines(const QString& vboxHome) const
{
    QFile file(vboxHome + "/machines.yml");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    const YAML::Node root = YAML::Load(file.readAll().toStdString());
    for (const YAML::Node& machine : root["machines"])
        lines << machineLine(machine);
    return lines;
}

QList<QByteArray> VmTree::interpreterInputs() const
{
    QDir logs(standins().scmRoot() + "/logs");
    QStringList names = logs.entryList({"cmd-stdin.*.log"}, QDir::Files);
    const auto pidOf = [](const QString& name) { return name.section('.', 1, 1).toLongLong(); };
    // Sorting by number matters: as text, "cmd-stdin.1000.log" would come before
    // "cmd-stdin.999.log".
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return pidOf(a) < pidOf(b); });
    QList<QByteArray> inputs;
    for (const QString& name : names) {
        QFile log(logs.filePath(name));
        if (log.open(QIODevice::ReadOnly))
            inputs << log.readAll();
    }
    return inputs;
}

QStringList VmTree::callsOf(const QString& tool) const
{
    // The closing group makes the tool name match as a whole word, so "msi" does not select "[41]
    // msiexec" lines.
    const QRegularExpression pattern("^\\S+ \\[\\d+\\] " + QRegularExpression::escape(tool) + "( |$)");
    QStringList lines;
    for (const QString& line : standins().calls()) {
        if (pattern.match(line).hasMatch())
            lines << line;
    }
    return lines;
}
