#pragma once
// A private tree for one test: a temporary folder (under the system temp folder, named
// rvtXXXXXX) with rigdock/platform/bin linked to the built stand-ins, and its own state
// folder for them, so tests can run in parallel. The settle and stop times are short.
// Going out of scope runs "scsim reset" on that folder only.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class StandinTree {
public:
    StandinTree();
    ~StandinTree();
    StandinTree(const StandinTree&) = delete;
    StandinTree& operator=(const StandinTree&) = delete;

    bool isValid() const { return m_valid; }
    QString root() const;      // ends with "/"
    QString toolDir() const;   // root + "rigdock/platform/bin/"
    QString scmRoot() const;
    QString path(const QString& relative) const;

    struct Result {
        bool finished = false;
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // Runs a stand-in (or any program, given a "/"), with the test's environment.
    Result run(const QString& tool, const QStringList& arguments, const QByteArray& input = {},
               int timeoutMs = 60000) const;
    // Lines of the stand-ins' call log (empty when nothing ran).
    QStringList calls() const;

    static QString fakesvc();
    // A port that is free for TCP and UDP on IPv4 and IPv6 right now.
    static quint16 freePort();
    // The exit status a Windows error code leaves on Linux (its low 8 bits).
    static int exitStatusFor(int code);
    // Alive and not a zombie.
    static bool isAlive(qint64 pid);

    static constexpr int kSettleMs = 200;
    static constexpr int kStopMs = 2000;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};
