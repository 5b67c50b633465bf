/*
 * Builds a form with two prefilled fields, an error line and a button row, and checks both entries
 * before it accepts them. Confirm runs the checks in order; a failed one goes to showError, which
 * gives the gap above the buttons to the message, and the next edit in either field restores the
 * gap through clearError. Only a full pass sets the confirmed flag before closing, so Cancel
 * leaves it false.
 */
#include "modifyaccount.h"

#include "service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// 4 to 8 lower-case letters and digits, beginning with a letter.
bool meetsAccountRule(const QString& account)
{
    // The lookahead tests the first character without consuming it, so the count of 4 to 8
    // includes that letter: "a123" passes, "1abc" and "abc" fail.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("^(?=[a-z])[a-z0-9]{4,8}$")));
    return rule.match(account).hasMatch();
}

} // namespace

ModifyAccount::ModifyAccount(Service* service, QWidget* parent)
    : RvWidget(parent)
    , m_service(service)
{
    setupFrame();
    setTitle(text(QStringLiteral("common.modifyAccount")) + QLatin1Char('(') + service->title() + QLatin1Char(')'));

    frameLayout()->addWidget(new QLabel(text(QStringLiteral("common.account")), this));
    m_accountLineEdit = new QLineEdit(service->account(), this);
    m_accountLineEdit->setEnabled(service->accountEditable());
    frameLayout()->addWidget(m_accountLineEdit);
    frameLayout()->addWidget(new QLabel(text(QStringLiteral("common.password")), this));
    m_passwordLineEdit = new QLineEdit(service->password(), this);
    m_passwordLineEdit->setEchoMode(QLineEdit::Password);
    frameLayout()->addWidget(m_passwordLineEdit);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(kErrorLineStyle);
    frameLayout()->addWidget(m_errorLabel);

    const ButtonRow buttons = addButtonRow();
    // Must be set before the first setRowMargins call, which writes to this row's layout.
    m_buttonRow = buttons.row;
    buttons.layout->setAlignment(Qt::AlignRight);
    setRowMargins(int(scaled(15)));
    connect(buttons.cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(buttons.confirm, &QPushButton::clicked, this, &ModifyAccount::confirm);
    connect(m_accountLineEdit, &QLineEdit::textChanged, this, &ModifyAccount::textChanged);
    connect(m_passwordLineEdit, &QLineEdit::textChanged, this, &ModifyAccount::textChanged);

    m_confirmed = false;
    showRounded();
}

QString ModifyAccount::account() const
{
    return m_accountLineEdit->text().trimmed();
}

QString ModifyAccount::password() const
{
    return m_passwordLineEdit->text().trimmed();
}

void ModifyAccount::showError(const QString& key)
{
    m_errorLabel->setText(text(key));
    setRowMargins(0);
    m_errorLabel->adjustSize();
    // Comes last because it measures the size hint, which the new text and margin have just
    // changed.
    growToFit();
}

// The dialog keeps any height an error gave it, since growToFit only enlarges.
void ModifyAccount::clearError()
{
    m_errorLabel->clear();
    setRowMargins(int(scaled(15)));
    m_errorLabel->adjustSize();
}

// The account rule holds for a disabled field too.
void ModifyAccount::confirm()
{
    const QString account = this->account();
    const QString password = this->password();
    // Tested on the trimmed values and before the rules, so an entry of blanks alone is reported
    // as empty.
    if (account.isEmpty() || password.isEmpty()) {
        showError(QStringLiteral("common.errorUseEmpty"));
        return;
    }
    if (!meetsAccountRule(account)) {
        showError(QStringLiteral("common.errorAccount"));
        return;
    }
    if (!isAcceptablePassword(password)) {
        showError(QStringLiteral("common.errorPassword"));
        return;
    }
    clearError();
    m_confirmed = true;
    close();
}

void ModifyAccount::textChanged(const QString&)
{
    clearError();
}

void ModifyAccount::setRowMargins(int top)
{
    m_buttonRow->layout()->setContentsMargins(0, top, 0, int(scaled(5)));
}
