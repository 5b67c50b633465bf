/*
 * Checks the typed password on confirm and leaves the window open with an error line until it
 * passes. A password that passes and differs from the current one is published and kept for the
 * caller; one that equals it just closes the window.
 */
#include "askpassword.h"

#include "gcontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AskPassword::AskPassword(const QString& variable, const QString& current, QWidget* parent)
    : RvWidget(parent)
    , m_variable(variable)
    , m_current(current)
{
    setupFrame();
    setTitle(text(QStringLiteral("window.askPasswordTitle")));

    auto* description = new QLabel(text(QStringLiteral("window.askPasswordDesc")), this);
    description->setWordWrap(true);
    frameLayout()->addWidget(description);
    m_edit = new QLineEdit(current, this);
    m_edit->setEchoMode(QLineEdit::Password);
    frameLayout()->addWidget(m_edit);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(kErrorLineStyle);
    frameLayout()->addWidget(m_errorLabel);

    const ButtonRow buttons = addButtonRow();
    buttons.layout->setContentsMargins(0, 8, 0, 5);
    buttons.layout->setAlignment(Qt::AlignRight);
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(buttons.confirm, &QPushButton::clicked, this, &AskPassword::confirm);
    connect(m_edit, &QLineEdit::textChanged, this, &AskPassword::textChanged);

    showRounded();
}

void AskPassword::showError(const QString& key)
{
    // The window is resized after the text is set, since a wrapped message may need more height.
    m_errorLabel->setText(text(key));
    growToFit();
}

// The rule comes before the comparison: an unchanged weak password is refused, not kept.
void AskPassword::confirm()
{
    // Surrounding spaces don't count: " abc " is treated as "abc", and spaces alone are refused as
    // empty.
    const QString password = m_edit->text().trimmed();
    if (password.isEmpty()) {
        showError(QStringLiteral("common.errorUseEmpty"));
        return;
    }
    if (!isAcceptablePassword(password)) {
        showError(QStringLiteral("common.errorPassword"));
        return;
    }
    m_errorLabel->clear();
    // An unchanged password publishes nothing and leaves isAccepted() false, as a cancel does.
    if (password == m_current) {
        close();
        return;
    }
    GContext::instance()->setVar(m_variable, password);
    m_accepted = true;
    m_newPassword = password;
    close();
}

void AskPassword::textChanged(const QString&)
{
    // A message about the earlier input would no longer fit the edited text.
    m_errorLabel->clear();
}
