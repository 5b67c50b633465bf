#pragma once
// Asks for a service's new account and password and accepts them only when they meet the
// account rule and the password rule. Changes nothing itself: after exec() the caller reads
// isConfirmed(), account() and password(). The account field is disabled where the service
// keeps its account (the database), but its value must still meet the rule.

#include "rvwidget.h"

class QLabel;
class QLineEdit;
class Service;

class ModifyAccount : public RvWidget {
    Q_OBJECT

public:
    // The service is not owned and must outlive the dialog.
    ModifyAccount(Service* service, QWidget* parent);

    // Both trimmed.
    QString account() const;
    QString password() const;
    bool isConfirmed() const { return m_confirmed; }

    // The error text takes the place of the gap above the buttons.
    void showError(const QString& key);
    void clearError();

private slots:
    void confirm();
    void textChanged(const QString& text);

private:
    void setRowMargins(int top);

    Service* m_service = nullptr;
    QLineEdit* m_accountLineEdit = nullptr;
    QLineEdit* m_passwordLineEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
    bool m_confirmed = false;
    QWidget* m_buttonRow = nullptr;
};
