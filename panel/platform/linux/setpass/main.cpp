// setpass.exe: gives the database account of the panel's "mysql" service its password, after
// the service has been installed and started. The password is read as the panel reads it
// (the user state, protected values revealed with this user's key) and handed to the client on
// its standard input; it never appears on a command line, in a file or in the output.
//
//   setpass.exe --defaults-file=<my.ini> --root=<tree>/ --service=<id>
//
// Exit status: 0 when the password is set or there is none, 1 when it cannot be set, 2 for a
// usage error.

#include "configitems.h"
#include "layeredyaml.h"
#include "passwordstatement.h"
#include "paths.h"
#include "service.h"
#include "servicekinds.h"
#include "statehost.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

const QString kClient = QStringLiteral("/usr/bin/mariadb");
constexpr int kStartMs = 10000;
constexpr int kFinishMs = 60000;
const QString kMasked = QStringLiteral("******");

struct Options {
    QString defaultsFile;
    QString root;
    QString serviceId;
};

void say(const QString& text)
{
    std::fprintf(stderr, "setpass.exe: %s\n", text.toLocal8Bit().constData());
}

bool parseOptions(const QStringList& arguments, Options* options)
{
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1String("--defaults-file=")))
            options->defaultsFile = argument.section(QLatin1Char('='), 1);
        else if (argument.startsWith(QLatin1String("--root=")))
            options->root = argument.section(QLatin1Char('='), 1);
        else if (argument.startsWith(QLatin1String("--service=")))
            options->serviceId = argument.section(QLatin1Char('='), 1);
        else
            return false;
    }
    return !options->defaultsFile.isEmpty() && !options->root.isEmpty() && !options->serviceId.isEmpty();
}

QString operatingSystemUser()
{
    const passwd* entry = getpwuid(geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// The client's output with the password, plain and as quoted, hidden.
QString masked(QString text, const QString& password)
{
    text.replace(sqlQuoted(password), kMasked);
    text.replace(password, kMasked);
    return text.trimmed();
}

// Connects as the owner of the data through the socket, which needs no password.
int applyPassword(const QString& defaultsFile, const QString& account, const QString& password)
{
    const QString owner = operatingSystemUser();
    if (owner.isEmpty()) {
        say(QStringLiteral("the current user has no name"));
        return 1;
    }
    QProcess client;
    client.start(kClient, {QStringLiteral("--defaults-file=") + defaultsFile, QStringLiteral("-u"), owner});
    if (!client.waitForStarted(kStartMs)) {
        say(kClient + QStringLiteral(" cannot be started: ") + client.errorString());
        return 1;
    }
    client.write(alterUserStatement(account, password).toUtf8());
    client.closeWriteChannel();
    if (!client.waitForFinished(kFinishMs)) {
        client.kill();
        client.waitForFinished(kStartMs);
        say(QStringLiteral("the database client did not finish within %1 s").arg(kFinishMs / 1000));
        return 1;
    }
    if (client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0)
        return 0;
    const QString output = QString::fromLocal8Bit(client.readAllStandardError() + client.readAllStandardOutput());
    say(QStringLiteral("the password of %1 was not set: %2").arg(account, masked(output, password)));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parseOptions(QCoreApplication::arguments(), &options)) {
        say(QStringLiteral("usage: setpass.exe --defaults-file=<my.ini> --root=<tree>/ --service=<id>"));
        return 2;
    }
    setRootPath(toSlashes(options.root.endsWith(QLatin1Char('/')) ? options.root : options.root + QLatin1Char('/')));

    const LayeredYaml config(appPath(QStringLiteral("etc/rigdock/config.yml")), appPath(QStringLiteral("rigdock/config.yml")));
    LayeredItem item;
    for (const LayeredItem& candidate : serviceItems(config)) {
        if (candidate.key == options.serviceId)
            item = candidate;
    }
    if (item.key.isEmpty()) {
        say(QStringLiteral("the configuration below %1 has no service %2").arg(rootPath(), options.serviceId));
        return 1;
    }
    LayeredYaml definition(item.installation, item.shipped);
    StateHost host;
    std::unique_ptr<Service> service;
    try {
        const YAML::Node names = definition.lookup(QStringLiteral("serviceName"));
        if (names.IsDefined() && names.IsSequence()) {
            say(QStringLiteral("service %1 is a group; set its members' passwords one by one").arg(item.key));
            return 1;
        }
        service.reset(makeService(&host, &definition, item.key));
    } catch (const YAML::Exception& error) {
        say(QStringLiteral("the definition of service %1 cannot be read: %2").arg(item.key, QString::fromUtf8(error.what())));
        return 1;
    }
    const QString password = service->password();
    if (password.isEmpty())
        return 0;
    return applyPassword(options.defaultsFile, service->account(), password);
}
