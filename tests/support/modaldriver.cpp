/*
 * Drives a modal dialog from a repeating timer, which still fires inside the nested event loop of
 * exec() while the calling code is blocked there. answer() resets the state and starts clock and
 * timer; poll() then hands the first modal widget it finds to act(), and afterwards only watches
 * for that dialog to close. m_answered separates the two phases, so one call of answer() handles
 * one dialog. Whichever phase outlasts the bound ends in giveUp().
 */
#include "modaldriver.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr int kPollMs = 10;

QList<QPushButton*> pushButtons(QWidget* dialog)
{
    QList<QPushButton*> buttons;
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (!button->isHidden())
            buttons.append(button);
    }
    return buttons;
}

QPushButton* byUse(QWidget* dialog, const QString& use)
{
    for (QPushButton* button : pushButtons(dialog)) {
        if (button->property("forUse").toString() == use)
            return button;
    }
    return nullptr;
}

QPushButton* byRole(QWidget* dialog, QDialogButtonBox::ButtonRole role)
{
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            // A Yes/No box carries YesRole and NoRole, not AcceptRole and RejectRole, so it finds
            // nothing here and the callers fall back to button order.
            if (box->buttonRole(button) == role)
                return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

void typeInto(QWidget* dialog, const QStringList& texts)
{
    const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
    for (int i = 0; i < texts.size() && i < edits.size(); ++i) {
        // Null and empty differ: with {null, ""} the first edit keeps its text, while the second
        // is cleared and gets no keys.
        if (texts.at(i).isNull())
            continue;
        edits.at(i)->clear();
        QTest::keyClicks(edits.at(i), texts.at(i));
    }
}

} // namespace

ModalDriver::ModalDriver(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
}

void ModalDriver::answer(Answer answer, const QStringList& texts, int boundMs)
{
    m_answer = answer;
    m_texts = texts;
    m_boundMs = boundMs;
    m_dialog = nullptr;
    m_answered = false;
    m_failure.clear();
    m_clock.start();
    m_timer.start();
}

bool ModalDriver::isDone() const
{
    // A dialog deleted on closing turns m_dialog null and counts as closed; m_answered keeps the
    // null from before any dialog from counting too.
    return m_answered && m_failure.isEmpty() && (!m_dialog || !m_dialog->isVisible());
}

QPushButton* ModalDriver::confirmButton(QWidget* dialog)
{
    if (QPushButton* button = byUse(dialog, QStringLiteral("yes")))
        return button;
    if (QPushButton* button = byRole(dialog, QDialogButtonBox::AcceptRole))
        return button;
    const QList<QPushButton*> buttons = pushButtons(dialog);
    return buttons.isEmpty() ? nullptr : buttons.first();
}

QPushButton* ModalDriver::declineButton(QWidget* dialog)
{
    if (QPushButton* button = byUse(dialog, QStringLiteral("no")))
        return button;
    if (QPushButton* button = byRole(dialog, QDialogButtonBox::RejectRole))
        return button;
    const QList<QPushButton*> buttons = pushButtons(dialog);
    return buttons.isEmpty() ? nullptr : buttons.last();
}

void ModalDriver::poll()
{
    if (!m_answered) {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            act(modal);
            return;
        }
    } else if (!m_dialog || !m_dialog->isVisible()) {
        m_timer.stop();
        return;
    }
    // The clock runs from answer(), so both phases share one bound: with 5000 ms, a dialog that
    // appears after 4900 has about 100 left to close.
    if (m_clock.elapsed() > m_boundMs)
        giveUp(m_answered ? QStringLiteral("the answered dialog stayed open")
                          : QStringLiteral("no modal dialog appeared"));
}

void ModalDriver::act(QWidget* dialog)
{
    // Recorded before any input, because QTest delivers keys and clicks synchronously and the
    // dialog may have closed by the time they return.
    m_dialog = dialog;
    m_answered = true;
    typeInto(dialog, m_texts);
    if (m_answer == Answer::Escape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    QPushButton* button = m_answer == Answer::Confirm ? confirmButton(dialog) : declineButton(dialog);
    if (!button) {
        giveUp(QStringLiteral("the dialog has no button to click"));
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

void ModalDriver::giveUp(const QString& why)
{
    m_timer.stop();
    // Set before the dialog is rejected, so the code that resumes after exec() finds the reason,
    // and isDone() stays false although the dialog is now closed.
    m_failure = why;
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else if (modal)
        modal->close();
}
