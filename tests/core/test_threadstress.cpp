// Several threads at once do what the user-interface thread and the workers do together:
// publish and read variables, substitute commands, change and save the user state, and read the
// shared configuration and definitions. Run under the thread sanitizer in CI.

#include "gcontext.h"
#include "layeredyaml.h"
#include "locks.h"
#include "substitution.h"
#include "usersecret.h"
#include "yamlfile.h"
#include "yamlnodes.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 150;

const char kConfig[] = "common:\n  theme: blue\n  envPath: [bin/php, bin/mysql/bin]\n"
                       "service:\n  - apache:\n      port: 80\n      autoPorts: [80, 8080]\n"
                       "  - mysql:\n      port: 3306\n      serviceCommand: [install, init]\n";

} // namespace

class TestThreadStress : public QObject {
    Q_OBJECT

private slots:
    void workersAndInterfaceShareStateSafely();
};

void TestThreadStress::workersAndInterfaceShareStateSafely()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    qputenv("RIGDOCK_KEY_FILE", dir.filePath(QStringLiteral("key/secret.key")).toUtf8());
    const QString configPath = dir.filePath(QStringLiteral("config.yml"));
    {
        QFile file(configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kConfig);
    }
    const LayeredYaml config(dir.filePath(QStringLiteral("etc-config.yml")), configPath);
    // Definitions share their nodes with the copy the walk handed out, as the loader makes them.
    const QList<YAML::Node> items = yamlNodeList(config.lookup(QStringLiteral("service")));
    QCOMPARE(items.size(), 2);
    const LayeredYaml apache(items.at(0)[std::string("apache")], YAML::Node());
    const LayeredYaml mysql(items.at(1)[std::string("mysql")], YAML::Node());

    YamlFile userState(dir.filePath(QStringLiteral("tmp/rigdock.yml")));
    GContext* context = GContext::instance();
    context->setVar(QStringLiteral("ROOT_PATH"), QStringLiteral("D:/panel/"));
    std::atomic<int> failures{0};

    auto work = [&](int index) {
        const QString id = QStringLiteral("svc%1").arg(index);
        const QString upper = id.toUpper();
        for (int round = 0; round < kRounds; ++round) {
            const QString port = QString::number(10000 + index * 1000 + round);
            context->setVar(upper + QStringLiteral("_PORT"), port);
            const QString command = substituteVars(QStringLiteral("%ROOT_PATH%bin/%") + upper + QStringLiteral("_PORT%"));
            if (command != QStringLiteral("D:/panel/bin/") + port)
                ++failures;
            if (!context->hasVarWithValue(QStringLiteral("PORT"), port))
                ++failures;
            {
                const std::lock_guard lock(userStateMutex());
                userState.setString(id + QStringLiteral(".port"), port);
                userState.setString(id + QStringLiteral(".password"), protectUserSecret(QStringLiteral("Pass") + port));
                if (!userState.save())
                    ++failures;
                if (userState.getString(id + QStringLiteral(".port")) != port)
                    ++failures;
            }
            if (config.getString(QStringLiteral("common.theme")) != QStringLiteral("blue")
                || apache.getIntList(QStringLiteral("autoPorts")) != QList<uint>{80, 8080}
                || mysql.getString(QStringLiteral("port")) != QStringLiteral("3306")
                || yamlNodeList(mysql.lookup(QStringLiteral("serviceCommand"))).size() != 2
                || yamlMapKeys(items.at(0)) != QStringList{QStringLiteral("apache")})
                ++failures;
        }
    };

    // Plain threads: what is under test is this library's locking, not QThread's.
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(work, i);
    work(kThreads); // the user-interface thread takes part too
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);

    // The file holds the last value of every writer, each password still readable.
    const YamlFile saved(userState.path());
    QVERIFY(!saved.loadFailed());
    for (int i = 0; i <= kThreads; ++i) {
        const QString last = QString::number(10000 + i * 1000 + kRounds - 1);
        QCOMPARE(saved.getString(QStringLiteral("svc%1.port").arg(i)), last);
        QCOMPARE(revealUserSecret(saved.getString(QStringLiteral("svc%1.password").arg(i))), QStringLiteral("Pass") + last);
    }
}

QTEST_GUILESS_MAIN(TestThreadStress)
#include "test_threadstress.moc"
