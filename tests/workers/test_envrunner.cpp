// The PATH worker: one rendered batch file per folder of "common.envPath", run in order with a
// pause after each, against the stand-in command interpreter.

#include "definitions.h"
#include "envrunner.h"
#include "gcontext.h"
#include "layeredyaml.h"
#include "operationtree.h"
#include "signalrecorder.h"

#include <QDateTime>
#include <QtTest>

#include <memory>

namespace {

constexpr int kRunTimeoutMs = 60000;
// 200 ms in nanoseconds. It is the least gap the tests accept; longer gaps pass as well.
constexpr qint64 kPauseNs = 200 * 1000 * 1000;

// Appends a timestamp in nanoseconds and the folder to tmp/env/log.txt.
const QByteArray kTemplate =
    "printf '%s %s\\n' \"$(date +%s%N)\" '%ENV_PATH%' >> \"$(dirname -- \"$0\")/log.txt\"\n";

// One run of a batch file, read back from the log its template writes.
struct LogLine {
    qint64 timeNs = 0;
    QString folder;
};

} // namespace

// The template logs when and for which folder it ran, so the tests can compare the files written,
// the runs made and the time between them.
class TestEnvRunner : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void filesAndRuns_data();
    void filesAndRuns();
    void threeFoldersInOrderAndApart();
    void unreadableTemplateRunsNoStaleFile_data();
    void unreadableTemplateRunsNoStaleFile();

private:
    // Runs the worker over a configuration whose "common" section is the text; the time the
    // run's end arrived, in nanoseconds since the epoch.
    qint64 runOver(const QByteArray& common);
    QList<LogLine> log() const;
    QStringList batchFiles() const;

    std::unique_ptr<OperationTree> m_tree;
};

void TestEnvRunner::init()
{
    m_tree = std::make_unique<OperationTree>();
    QVERIFY(m_tree->isValid());
    QVERIFY(m_tree->makeDir("tmp/env"));
    QVERIFY(m_tree->writeFile("rigdock/add_path.bat", kTemplate));
    // Uses forward slashes, while the folders in the log are expected with backslashes.
    GContext::instance()->setVar("RVT_BASE", "D:/kit/");
}

void TestEnvRunner::cleanup()
{
    m_tree.reset();
}

qint64 TestEnvRunner::runOver(const QByteArray& common)
{
    // The text becomes the body of "common", so each of its lines must be indented.
    const std::unique_ptr<LayeredYaml> config = definitionFrom("common:\n" + common);
    EnvRunner runner(config.get());
    SignalRecorder recorder;
    recorder.watch(&runner);
    QSignalSpy ended(&recorder, &SignalRecorder::ended);
    runner.start();
    // 0 stands for a failed run, either because the end did not arrive or because the worker
    // emitted something. Callers therefore check for a value above 0.
    if (!ended.wait(kRunTimeoutMs))
        return 0;
    // Taken before the join, and in the same epoch as the template's timestamps, so the two can be
    // subtracted. Cutting to whole milliseconds can only make the measured pause shorter, never
    // longer.
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch() * 1000 * 1000;
    runner.wait();
    // The worker reports nothing.
    return recorder.events().isEmpty() ? endedAt : 0;
}

QList<LogLine> TestEnvRunner::log() const
{
    QList<LogLine> lines;
    for (const QString& line : QString::fromUtf8(m_tree->readFile("tmp/env/log.txt")).split('\n', Qt::SkipEmptyParts)) {
        LogLine entry;
        entry.timeNs = line.section(' ', 0, 0).toLongLong();
        // Everything after the first space is the folder, so one that contains spaces stays whole.
        entry.folder = line.section(' ', 1);
        lines.append(entry);
    }
    return lines;
}

QStringList TestEnvRunner::batchFiles() const
{
    // Sorted as text, which matches the numeric order only up to p9.bat; "p10.bat" would come
    // before "p2.bat".
    return QDir(m_tree->path("tmp/env")).entryList({"*.bat"}, QDir::Files, QDir::Name);
}

void TestEnvRunner::filesAndRuns_data()
{
    QTest::addColumn<QByteArray>("common");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("empty sequence") << QByteArray("  envPath: []\n") << QStringList() << QStringList();
    QTest::newRow("no envPath") << QByteArray("  other: 1\n") << QStringList() << QStringList();
    // A single text is treated as a list with one entry.
    QTest::newRow("one text instead of a list")
        << QByteArray("  envPath: solo/dir\n") << QStringList("p0.bat") << QStringList("solo\\dir");
    // The number in the file name is the position in the YAML sequence, not a count of the folders
    // used: the map at position 1 is skipped, so "c" at position 2 becomes p2.bat.
    QTest::newRow("a map among texts") << QByteArray("  envPath: [a/x, {k: 1}, c]\n")
                                       << QStringList({"p0.bat", "p2.bat"}) << QStringList({"a\\x", "c"});
    // Nested sequences and nulls are skipped in the same way: "a" is at position 1 and "c" at
    // position 3.
    QTest::newRow("a sequence and a null among texts")
        << QByteArray("  envPath: [[b], a, ~, c]\n") << QStringList({"p1.bat", "p3.bat"}) << QStringList({"a", "c"});
}

void TestEnvRunner::filesAndRuns()
{
    QFETCH(QByteArray, common);
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QVERIFY(runOver(common) > 0);
    QCOMPARE(batchFiles(), files);
    QStringList logged;
    for (const LogLine& line : log())
        logged.append(line.folder);
    QCOMPARE(logged, folders);
}

void TestEnvRunner::threeFoldersInOrderAndApart()
{
    // Covers a variable, a relative path and an existing backslash. The first entry expands to
    // "D:/kit/one" and is expected as "D:\kit\one".
    const qint64 endedAt = runOver("  envPath: ['%RVT_BASE%one', two/sub, 'three\\x']\n");
    QVERIFY(endedAt > 0);
    const QStringList folders = {"D:\\kit\\one", "two\\sub", "three\\x"};
    QCOMPARE(batchFiles(), QStringList({"p0.bat", "p1.bat", "p2.bat"}));
    for (int i = 0; i < folders.size(); ++i) {
        const QByteArray rendered = m_tree->readFile(QStringLiteral("tmp/env/p%1.bat").arg(i));
        // The quotes come from the template, which puts %ENV_PATH% between single quotes.
        QVERIFY2(rendered.contains("'" + folders.at(i).toUtf8() + "'"), rendered.constData());
    }
    const QList<LogLine> lines = log();
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(lines.at(i).folder, folders.at(i));
        // Each timestamp is written while its batch file runs, so neighbouring entries must be at
        // least one pause apart.
        if (i > 0)
            QVERIFY2(lines.at(i).timeNs - lines.at(i - 1).timeNs >= kPauseNs, qPrintable(QString::number(i)));
    }
    // The last item is followed by its pause too.
    QVERIFY(endedAt - lines.constLast().timeNs >= kPauseNs);
    // The variable is not cleared after the run; it keeps the last folder.
    QCOMPARE(GContext::instance()->var("ENV_PATH"), folders.constLast());
}

void TestEnvRunner::unreadableTemplateRunsNoStaleFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("template missing") << "missing";
    QTest::newRow("template is a folder") << "folder";
}

void TestEnvRunner::unreadableTemplateRunsNoStaleFile()
{
    QFETCH(QString, kind);
    // If this leftover file were run, it would create log.txt, so the absence of the log shows
    // that nothing was executed.
    const QByteArray stale = "printf 'stale\\n' >> \"$(dirname -- \"$0\")/log.txt\"\n";
    QVERIFY(m_tree->writeFile("tmp/env/p0.bat", stale));
    QVERIFY(QFile::remove(m_tree->path("rigdock/add_path.bat")));
    // A folder in place of the template makes the path exist although it cannot be read as a file.
    if (kind == QLatin1String("folder"))
        QVERIFY(m_tree->makeDir("rigdock/add_path.bat"));
    QVERIFY(runOver("  envPath: [a]\n") > 0);
    QVERIFY(!QFile::exists(m_tree->path("tmp/env/log.txt")));
    QCOMPARE(m_tree->readFile("tmp/env/p0.bat"), stale);
    // The variable is set even though no batch file could be rendered from it.
    QCOMPARE(GContext::instance()->var("ENV_PATH"), QStringLiteral("a"));
}

QTEST_GUILESS_MAIN(TestEnvRunner)
#include "test_envrunner.moc"
