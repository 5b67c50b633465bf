#pragma once
// Asks for a new password that meets the password rule, starting from the current one. On a
// confirmed, changed password it publishes it as the substitution variable (GContext::setVar)
// before it closes; isAccepted() tells whether it did.

#include "rvwidget.h"

class QLabel;
class QLineEdit;

class AskPassword : public RvWidget {
    Q_OBJECT

public:
    // variable: the name of the substitution variable that receives the new password.
    AskPassword(const QString& variable, const QString& current, QWidget* parent);

    bool isAccepted() const { return m_accepted; }
    QString password() const { return m_newPassword; }
    // The error line shows the text of the language key.
    void showError(const QString& key);

private slots:
    void confirm();
    void textChanged(const QString& text);

private:
    QString m_variable;
    QString m_current;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_edit = nullptr;
    bool m_accepted = false;
    QString m_newPassword;
};
