#pragma once
// Asks for a service's new port and accepts it only when it is a port from 1 to 65535 that is
// free on this machine. Changes nothing itself: after exec() the caller reads isConfirmed()
// and port(). Runs the port check (netstat) on the user-interface thread.

#include "rvwidget.h"

#include <optional>

class QLabel;
class QLineEdit;
class Service;

class ModifyPort : public RvWidget {
    Q_OBJECT

public:
    // The service is not owned and must outlive the dialog.
    ModifyPort(Service* service, QWidget* parent);

    // The accepted port as plain digits ("+80" and "080" give "80"); before that, the field's
    // trimmed text.
    QString port() const;
    bool isConfirmed() const { return m_confirmed; }

private slots:
    void confirm();

private:
    // The field's value when its trimmed text is a whole port the validator accepts, from 1 up.
    std::optional<int> acceptedPort() const;
    void showError(const QString& key);

    Service* m_service = nullptr;
    QLineEdit* m_portLineEdit = nullptr;
    QLabel* m_errorLabel = nullptr;
    bool m_confirmed = false;
};
