#pragma once
// Answers the next modal dialog of a test, for code that runs exec() itself: it waits for
// QApplication::activeModalWidget(), types the given texts into the dialog's line edits in
// order, then clicks its confirming or declining button or presses Escape, and waits for the
// dialog to close.
//
// It never lets a test hang: when no modal dialog comes, or the answered one stays open, within
// the bound, it records why and rejects whatever modal dialog is open, so exec() returns and the
// test's check of isDone() fails with failure(). User-interface thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QPushButton;

class ModalDriver final : public QObject {
    Q_OBJECT

public:
    enum class Answer { Confirm, Decline, Escape };

    explicit ModalDriver(QObject* parent = nullptr);

    // Arms the driver for the next modal dialog. texts: one per line edit, in the order the
    // dialog made them; a null text leaves its edit alone, edits beyond the list too.
    void answer(Answer answer, const QStringList& texts = {}, int boundMs = 5000);

    // Whether it answered a dialog and saw it close.
    bool isDone() const;
    // Why not, when it gave up; empty otherwise.
    QString failure() const { return m_failure; }
    // The dialog it answered; null before, or once deleted.
    QWidget* dialog() const { return m_dialog; }

    // The confirming and declining buttons of a dialog: by "forUse" "yes" and "no"; else by
    // their role in a button box; else the first and the last push button, the order of every
    // button row of the panel's dialogs. Null when the dialog has no push button.
    static QPushButton* confirmButton(QWidget* dialog);
    static QPushButton* declineButton(QWidget* dialog);

private slots:
    void poll();

private:
    void act(QWidget* dialog);
    void giveUp(const QString& why);

    QTimer m_timer;
    QElapsedTimer m_clock;
    Answer m_answer = Answer::Escape;
    QStringList m_texts;
    int m_boundMs = 0;
    QPointer<QWidget> m_dialog;
    bool m_answered = false;
    QString m_failure;
};
