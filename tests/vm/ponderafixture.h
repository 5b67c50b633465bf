#pragma once
// What the virtual-machine service tests share: a VmTree with the "pondera" service defined
// over it (Windows service RigdockPondera, installed by sc create running fakesvc below the
// service's folder), a TestHost, a domain source that answers a fixed domain and counts its
// calls, a stub main window with both slots, and the lines the service writes to the
// interpreter, by their names: P1-P3, C1-C11 and R.

#include "domainsource.h"
#include "ponderaservice.h"
#include "recordingproxy.h"
#include "testhost.h"
#include "vmtree.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class LayeredYaml;

// A test's worker thread, joined when it goes out of scope, so that a failed check cannot end
// the test with the thread still running (std::thread would end the process, leaving the
// tree's services behind). Meanwhile this thread's events are delivered: the worker may be
// waiting on a blocking queued signal.
class JoiningThread {
public:
    explicit JoiningThread(std::function<void()> work);
    ~JoiningThread();
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    bool isDone() const { return m_done; }

private:
    std::atomic<bool> m_done {false};
    std::thread m_thread;
};

class FixedDomain final : public DomainSource {
public:
    explicit FixedDomain(std::string domain) : m_domain(std::move(domain)) {}
    bool obtain(PonderaService& service, std::shared_ptr<std::string> domain, std::string* message) override;
    int calls() const;
    // From now on obtain fails with the message.
    void failWith(const std::string& message);

private:
    mutable std::mutex m_mutex;
    std::string m_domain;
    std::string m_failure;
    int m_calls = 0;
};

class StubWindow : public QObject {
    Q_OBJECT

public:
    // Each notice as "<domain>,<http>,<https>", in order.
    QStringList notices() const;
    // Each request as "<url> <body>".
    QStringList posts() const;

public slots:
    // Writes "reply to <url>" into the response.
    void OnHttpPostData(std::shared_ptr<std::string> url, std::shared_ptr<std::string> body,
                        std::shared_ptr<std::string> response);
    void OnNotifyPonderaInfo(std::shared_ptr<std::string> domain, int httpPort, int httpsPort);

private:
    mutable std::mutex m_mutex;
    QStringList m_notices;
    QStringList m_posts;
};

class PonderaFixture {
public:
    PonderaFixture();
    ~PonderaFixture();

    bool isValid() const { return m_valid; }
    VmTree& tree() { return *m_tree; }
    // Made on first use, so that a test can set switches and folders before.
    PonderaService& service();
    TestHost& host() { return *m_host; }
    FixedDomain& domain() { return *m_domain; }
    StubWindow& window() { return m_window; }

    // The machines of the panel's VirtualBox home (VmTree::machines).
    QStringList machines() const;
    // The bytes of <home>/init/env; empty when the file is missing.
    QByteArray envFile() const;
    bool hasEnvFile() const;
    // The ports of the environment file's lines; 0 where none.
    int envPort(const char* key) const;
    // The state of the Windows service RigdockPondera as sc reports it ("RUNNING"; "1060"
    // when sc finds none).
    QString windowsState() const;

    // The bytes the lines of these names make, with the ports of C6 and C7.
    QByteArray lines(const QStringList& names, int httpPort = 0, int httpsPort = 0) const;
    // Each line of an input by its name, or "?" followed by the line where no name fits.
    QStringList namesOf(const QByteArray& input) const;
    // Every interpreter's input so far, one after the other.
    QByteArray allInput() const;

private:
    QString lineTemplate(const QString& name) const;

    std::unique_ptr<VmTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
    std::shared_ptr<FixedDomain> m_domain;
    std::unique_ptr<PonderaService> m_service;
    StubWindow m_window;
    bool m_valid = false;
};
