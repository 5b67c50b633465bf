/*
 * Shows the question with a cancel and a confirm button, each of which records its answer and then
 * closes the window, so the caller reads isConfirmed() afterwards.
 */
#include "askconfirm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AskConfirm::AskConfirm(const QString& title, const QString& text, QWidget* parent)
    : RvWidget(parent)
{
    setupFrame();
    setTitle(title);

    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    frameLayout()->addWidget(label);

    const ButtonRow buttons = addButtonRow();
    buttons.layout->setContentsMargins(0, 8, 0, 5);
    buttons.layout->setAlignment(Qt::AlignRight);
    connect(buttons.cancel, &QPushButton::clicked, this, &AskConfirm::cancel);
    connect(buttons.confirm, &QPushButton::clicked, this, &AskConfirm::confirm);

    m_confirmed = false;
    showRounded();
}

void AskConfirm::cancel()
{
    m_confirmed = false;
    close();
}

void AskConfirm::confirm()
{
    // Set before close(), so the answer is in place once the window has gone.
    m_confirmed = true;
    close();
}
