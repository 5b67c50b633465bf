/*
 * Sets up the virtual-machine service for a test and translates between the interpreter's raw
 * input and short line names. The constructor builds the tree, host, definition and domain source,
 * and service() creates the service itself on first use. Both lines() and namesOf() work from
 * lineTemplate, so expected and recorded input are held against the same text. FixedDomain and
 * StubWindow guard their records with a mutex, so a test can read them while another thread adds
 * to them.
 */
#include "ponderafixture.h"

#include "definitions.h"
#include "layeredyaml.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

// The flag is declared before the thread, so it is initialised before the worker can set it. It
// turns true only after work() has returned.
JoiningThread::JoiningThread(std::function<void()> work)
    : m_thread([this, work = std::move(work)] {
          work();
          m_done = true;
      })
{
}

JoiningThread::~JoiningThread()
{
    QElapsedTimer timer;
    timer.start();
    // Delivers events for up to 120 seconds while the worker runs. After that join() waits without
    // a limit and without delivering events, so a worker still blocked on a queued signal to this
    // thread would hang there.
    while (!m_done && timer.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    m_thread.join();
}

bool FixedDomain::obtain(PonderaService&, std::shared_ptr<std::string> domain, std::string* message)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before the failure check, so failed calls count too. On failure the domain string is
    // left as it was.
    ++m_calls;
    if (!m_failure.empty()) {
        *message = m_failure;
        return false;
    }
    *domain = m_domain;
    return true;
}

int FixedDomain::calls() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void FixedDomain::failWith(const std::string& message)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // An empty message means no failure, so passing one makes obtain succeed again.
    m_failure = message;
}

QStringList StubWindow::notices() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_notices;
}

QStringList StubWindow::posts() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_posts;
}

void StubWindow::OnHttpPostData(std::shared_ptr<std::string> url, std::shared_ptr<std::string> body,
                                std::shared_ptr<std::string> response)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_posts << QString::fromStdString(*url + " " + *body);
    *response = "reply to " + *url;
}

void StubWindow::OnNotifyPonderaInfo(std::shared_ptr<std::string> domain, int httpPort, int httpsPort)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The domain abc.dyn.example with ports 8080 and 8443 is recorded as
    // "abc.dyn.example,8080,8443".
    m_notices << QStringLiteral("%1,%2,%3").arg(QString::fromStdString(*domain)).arg(httpPort).arg(httpsPort);
}

PonderaFixture::PonderaFixture() : m_tree(std::make_unique<VmTree>())
{
    // Returning here leaves the host, definition and domain null, so a test must check isValid()
    // before it calls host(), domain() or service().
    if (!m_tree->isValid() || !m_tree->operationTree().addFakeService("pondera"))
        return;
    m_host = std::make_unique<TestHost>(m_tree->operationTree().userStatePath());
    const quint16 port = StandinTree::freePort();
    m_definition = definitionFrom("pondera: ~\n" + OperationTree::fakeServiceDefinition("pondera", "RigdockPondera", port));
    m_domain = std::make_shared<FixedDomain>("abc.dyn.example");
    setDomainSource(m_domain);
    // Port 0 means that no free port was found; the fixture is then invalid although its parts
    // exist.
    m_valid = port != 0;
}

PonderaFixture::~PonderaFixture()
{
    // Withdraws the fixture's domain source before the members are destroyed. The service is
    // declared after the host and the definition it was given by pointer, so it is destroyed
    // before them.
    setDomainSource(nullptr);
}

PonderaService& PonderaFixture::service()
{
    if (!m_service) {
        // Variables are registered once, straight after construction, so no caller gets a service
        // without them.
        m_service = std::make_unique<PonderaService>(m_host.get(), m_definition.get(), QStringLiteral("pondera"));
        m_service->registerVars();
    }
    return *m_service;
}

QStringList PonderaFixture::machines() const
{
    return m_tree->machines(m_tree->userHome());
}

QByteArray PonderaFixture::envFile() const
{
    QFile file(m_tree->userHome() + "/init/env");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool PonderaFixture::hasEnvFile() const
{
    return QFileInfo(m_tree->userHome() + "/init/env").isFile();
}

int PonderaFixture::envPort(const char* key) const
{
    // Lines end in \r\n and $ matches just before the \n, so the \r must be part of the pattern.
    // "KEY=8080\r\n" gives 8080; without a match the capture is empty and toInt() gives 0.
    const QRegularExpression line(QStringLiteral("^%1=(\\d+)\\r$").arg(key), QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(envFile())).captured(1).toInt();
}

QString PonderaFixture::windowsState() const
{
    const StandinTree::Result query = m_tree->standins().run("sc", {"query", "RigdockPondera"});
    // No name in this list contains another, so their order does not matter.
    for (const char* state : {"RUNNING", "STOPPED", "START_PENDING", "STOP_PENDING", "PAUSED"}) {
        if (query.out.contains(state))
            return state;
    }
    // Any other answer is returned whole, so that a failed comparison shows what sc printed.
    return query.out.contains("1060") ? QStringLiteral("1060") : QString::fromUtf8(query.out);
}

QString PonderaFixture::lineTemplate(const QString& name) const
{
    const QString vbm = "\"" + m_tree->manager() + "\"";
    const QString home = m_tree->userHome();
    const QString ova = "etc/pondera/Pondera.ova";
    // Built anew on each call from the tree's current paths. P1 to P3 prepare the interpreter, and
    // <H> and <S> stand for the HTTP and HTTPS ports until a caller replaces them. An unknown name
    // gives an empty string.
    const QMap<QString, QString> table = {
        {"P1", "chcp 437"},
        {"P2", "setx /m \"VBOX_USER_HOME\" \"" + home + "\""},
        {"P3", "set \"VBOX_USER_HOME=" + home + "\""},
        {"C1", vbm + " list vms"},
        {"C2", "start \"\" /wait MsiExec.exe /i \"etc/pondera/VirtualBox-6.1.38-r153438.msi\" INSTALLDIR=\""
                   + m_tree->installDir()
                   + "\" VBOX_INSTALLDESKTOPSHORTCUT=0 VBOX_INSTALLQUICKLAUNCHSHORTCUT=0 /qn /promptrestart"},
        {"C3", vbm + " import -n \"" + ova + "\""},
        {"C4", vbm + " import \"" + ova + "\" --vsys 0 --vmname Pondera --vsys 0 --unit 5 --ignore --vsys 0 --unit 6 "
                   "--ignore --vsys 0 --unit 7 --ignore"},
        {"C5", vbm + " startvm Pondera --type headless"},
        {"C6", vbm + " controlvm \"Pondera\" natpf1 \"http,tcp,,<H>,,80\""},
        {"C7", vbm + " controlvm \"Pondera\" natpf1 \"https,tcp,,<S>,,443\""},
        {"C8", vbm + " sharedfolder add Pondera --name=env --hostpath=\"" + home
                   + "/init\" --readonly --transient --automount --auto-mount-point=/mnt"},
        {"C9", vbm + " controlvm Pondera poweroff"},
        {"C10", vbm + " controlvm Pondera reset"},
        {"C11", vbm + " unregistervm --delete Pondera"},
        {"R", "echo ##rc=%ERRORLEVEL%##"},
    };
    return table.value(name);
}

QByteArray PonderaFixture::lines(const QStringList& names, int httpPort, int httpsPort) const
{
    QByteArray bytes;
    for (const QString& name : names) {
        QString line = lineTemplate(name);
        // With httpPort 8080, C6 ends in "http,tcp,,8080,,80". Lines without a placeholder pass
        // through unchanged.
        line.replace("<H>", QString::number(httpPort)).replace("<S>", QString::number(httpsPort));
        bytes += line.toLocal8Bit() + "\r\n";
    }
    return bytes;
}

QStringList PonderaFixture::namesOf(const QByteArray& input) const
{
    static const QStringList names = {"P1", "P2", "P3", "C1", "C2", "C3", "C4", "C5", "C6",
                                      "C7", "C8", "C9", "C10", "C11", "R"};
    QStringList found;
    // Splitting at \n leaves the \r on each complete line, and the pattern below requires it. A
    // last line that was never ended therefore shows up with "?". The empty part after a final \n
    // is no line and is removed.
    QList<QByteArray> parts = input.split('\n');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    for (const QByteArray& part : parts) {
        const QString line = QString::fromLocal8Bit(part);
        QString match = "?" + line;
        for (const QString& name : names) {
            // The whole template is escaped first, because paths and quotes must match literally.
            // The placeholders are escaped along with it, so they have to be searched for in
            // escaped form before \d+ can take their place and accept any port.
            QString pattern = QRegularExpression::escape(lineTemplate(name) + "\r");
            pattern.replace(QRegularExpression::escape("<H>"), "\\d+").replace(QRegularExpression::escape("<S>"), "\\d+");
            if (QRegularExpression("^" + pattern + "$").match(line).hasMatch()) {
                match = name;
                break;
            }
        }
        found << match;
    }
    return found;
}

QByteArray PonderaFixture::allInput() const
{
    QByteArray all;
    for (const QByteArray& input : m_tree->interpreterInputs())
        all += input;
    return all;
}
