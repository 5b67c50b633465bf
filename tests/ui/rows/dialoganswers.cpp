/*
 * Watches for modal dialogs with a 10 ms timer and plays the prepared answers on them in order.
 * The number of recorded titles is the index of the next answer, and m_seen keeps a dialog from
 * being answered twice. Polling ends when all is answered and closed, when a surplus dialog
 * appears or when the time is up.
 */
#include "dialoganswers.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

DialogAnswers::DialogAnswers(const QList<Answer>& answers, int boundMs)
    : m_answers(answers)
    , m_boundMs(boundMs)
{
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswers::poll);
    m_clock.start();
    m_timer.start();
}

bool DialogAnswers::isDone() const
{
    if (!m_failure.isEmpty() || m_titles.size() != m_answers.size())
        return false;
    // A QPointer turns null when its dialog is deleted, so deleted and hidden dialogs both count
    // as closed.
    for (const QPointer<QWidget>& dialog : m_seen) {
        if (dialog && dialog->isVisible())
            return false;
    }
    return true;
}

void DialogAnswers::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool fresh = modal && modal->isVisible() && !m_seen.contains(modal);
    if (fresh && m_titles.size() < m_answers.size()) {
        const Answer& next = m_answers.at(m_titles.size());
        // Recorded before the input, which may close the dialog and even delete it.
        m_seen.append(modal);
        m_titles.append(modal->windowTitle());
        const QList<QLineEdit*> edits = modal->findChildren<QLineEdit*>();
        for (int i = 0; i < next.texts.size() && i < edits.size(); ++i) {
            // A null QString skips the edit, while an empty one clears it.
            if (next.texts.at(i).isNull())
                continue;
            edits.at(i)->clear();
            QTest::keyClicks(edits.at(i), next.texts.at(i));
        }
        if (next.answer == ModalDriver::Answer::Escape) {
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        QPushButton* button = next.answer == ModalDriver::Answer::Confirm ? ModalDriver::confirmButton(modal)
                                                                         : ModalDriver::declineButton(modal);
        // Without a matching button the dialog stays open; being in m_seen it is not tried again,
        // and the time bound ends the wait.
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
        return;
    }
    if (fresh) {
        // All answers are used up, so this dialog is rejected below instead of blocking the test.
        m_failure = QStringLiteral("an unexpected dialog: ") + modal->windowTitle();
    } else if (m_titles.size() == m_answers.size() && isDone()) {
        m_timer.stop();
        return;
    } else if (m_clock.elapsed() <= m_boundMs) {
        return;
    } else {
        m_failure = QStringLiteral("%1 of %2 dialogs came and closed").arg(m_titles.size()).arg(m_answers.size());
    }
    m_timer.stop();
    // Rejecting ends the dialog's exec(), so the slot that opened it can return.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}
