// Services shared by the user-interface thread and workers: the cached state, the port read
// from the user state and the messages built from both, while other threads change them.

#include "apacheservice.h"
#include "definitions.h"
#include "layeredyaml.h"
#include "msgresult.h"
#include "servicetree.h"
#include "testhost.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TestServiceThreads : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cachedStateIsNeverTorn();
    void portChangesWhileRowsRead();

private:
    std::unique_ptr<ServiceTree> m_tree;
    std::unique_ptr<TestHost> m_host;
    std::unique_ptr<LayeredYaml> m_definition;
};

void TestServiceThreads::init()
{
    m_tree = std::make_unique<ServiceTree>();
    QVERIFY(m_tree->isValid());
    m_host = std::make_unique<TestHost>(m_tree->userStatePath());
    m_definition = definitionFrom("port: 80");
}

// Takes the objects down in the reverse order of init, because the host was given a path inside
// the tree.
void TestServiceThreads::cleanup()
{
    m_definition.reset();
    m_host.reset();
    m_tree.reset();
}

// Two threads read the state without pause while a third changes it. The empty string is accepted
// too, since a reader may come before the first write.
void TestServiceThreads::cachedStateIsNeverTorn()
{
    ApacheService service(m_host.get(), m_definition.get(), QStringLiteral("apache"));
    const QStringList states = {"RUNNING", "STOPPED", "START_PENDING"};
    // Readers only count bad values; the comparison is left to the test's own thread after all
    // threads have been joined.
    std::atomic<int> torn {0};
    std::atomic<bool> done {false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                const QString state = service.state();
                if (!state.isEmpty() && !states.contains(state))
                    ++torn;
            }
        });
    }
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
            service.setState(states.at(i % states.size()));
    });
    writer.join();
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    QCOMPARE(torn.load(), 0);
    // The last write has index 19999, and 19999 % 3 is 1, so the final state is "STOPPED".
    QCOMPARE(service.state(), states.at((20000 - 1) % states.size()));
}

// Builds messages in one thread while another changes the port. A message may carry 80, from the
// definition, or one of the two ports being set, but no mixture and no empty text.
void TestServiceThreads::portChangesWhileRowsRead()
{
    ApacheService service(m_host.get(), m_definition.get(), QStringLiteral("apache"));
    std::atomic<int> unexpected {0};
    std::atomic<bool> done {false};
    std::thread row([&] {
        while (!done) {
            const MsgResult msg = MsgResult::info(&service, QStringLiteral("message.startSuccess"));
            if (msg.port != QLatin1String("80") && msg.port != QLatin1String("8081") && msg.port != QLatin1String("8082"))
                ++unexpected;
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i)
            service.changePort(i % 2 ? QStringLiteral("8081") : QStringLiteral("8082"));
    });
    worker.join();
    done = true;
    row.join();
    QCOMPARE(unexpected.load(), 0);
    // The last pass has i = 199, which is odd, so 8081 remains.
    QCOMPARE(service.port(), QStringLiteral("8081"));
}

QTEST_GUILESS_MAIN(TestServiceThreads)
#include "test_servicethreads.moc"
