#pragma once
// Answers the next few modal dialogs of a test in turn, for a slot that runs one dialog after
// another (the account dialog, then the restart question): each new modal dialog gets the
// next answer, its line edits filled first (a null text leaves its edit alone). Like
// ModalDriver it never lets a test hang: after the bound, any open modal dialog is rejected
// and failure() says why. User-interface thread only.

#include "modaldriver.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class DialogAnswers final : public QObject {
    Q_OBJECT

public:
    struct Answer {
        ModalDriver::Answer answer;
        QStringList texts;
    };

    explicit DialogAnswers(const QList<Answer>& answers, int boundMs = 10000);

    // How many dialogs were answered, and the window titles of them in order.
    int answered() const { return m_titles.size(); }
    QStringList titles() const { return m_titles; }
    // Every answer used and every answered dialog closed.
    bool isDone() const;
    QString failure() const { return m_failure; }

private slots:
    void poll();

private:
    QList<Answer> m_answers;
    QList<QPointer<QWidget>> m_seen;
    QStringList m_titles;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_boundMs = 0;
    QString m_failure;
};
