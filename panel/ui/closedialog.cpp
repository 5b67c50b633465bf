/*
 * Records which button was pressed and then hides the window, leaving the results to be read from
 * the dialog object afterwards.
 */
#include "closedialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CloseDialog::CloseDialog(QWidget* parent)
    : RvWidget(parent)
{
    setupFrame();
    setTitle(text(QStringLiteral("window.closeTipTitle")));

    auto* description = new QLabel(text(QStringLiteral("window.closeTipDesc")), this);
    description->setWordWrap(true);
    frameLayout()->addWidget(description);
    m_checkBox = new QCheckBox(text(QStringLiteral("window.closeTipCheck")), this);
    frameLayout()->addWidget(m_checkBox);

    const ButtonRow buttons = addButtonRow();
    m_yesButton = buttons.confirm;
    m_noButton = buttons.cancel;
    connect(m_yesButton, &QPushButton::clicked, this, &CloseDialog::on_yesButton_clicked);
    connect(m_noButton, &QPushButton::clicked, this, &CloseDialog::on_noButton_clicked);

    showRounded();
}

void CloseDialog::on_yesButton_clicked()
{
    // The tick is copied only here, so ticking the box and then cancelling doesn't count as a wish
    // to stop asking.
    m_dontAskAgainChecked = m_checkBox->isChecked();
    hide();
}

void CloseDialog::on_noButton_clicked()
{
    // The only place that sets the flag.
    m_canceled = true;
    hide();
}
