#pragma once
// The web-server panel, one line under the service list: the switch of the web server's HTTP
// Basic authentication, its account and masked password, a link that changes them and one that
// copies the password. A change of the switch is stored and, while the web server runs, offered
// as a restart; declining it puts everything back as the running server has it. The switch is
// never turned on without an account and a password: the account dialog opens instead.
//
// The password is never put into a widget: the label shows a mask, the copy link puts the clear
// text on the clipboard only.
//
// Without a web server in the configuration the panel connects nothing, stays hidden, and its
// slots and refresh return at once. The Controller is not owned and outlives the panel.
// User-interface thread only.

#include "glang.h"
#include "gscale.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class Controller;
class QCheckBox;
class QLabel;
class QPushButton;
class Service;

class ApacheSetting : public QWidget, public GLang, public GScale {
    Q_OBJECT

public:
    ApacheSetting(Controller* controller, QWidget* parent);

    // Texts, sizes, and the place centred under the service list.
    void refresh();
    // The web server; null when the configuration has none.
    Service* service() const { return m_apacheService; }

public slots:
    void settingChanged(int state);
    void midified();
    void copyPassword();
    void modifyPassword();
    void onModifySccess(const QString& port);
    void onReciveMsg(const QVariant& message);

private:
    bool storeAuthEnabled(bool on);
    void setSwitchQuietly(bool on);
    void changeAccount(const QString& account, const QString& password);
    QPushButton* makeLink(const char* objectName);

    Controller* m_controller = nullptr;
    QCheckBox* m_authCheckBox = nullptr;
    QLabel* m_accountLabel = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QPushButton* m_copyPasswordButton = nullptr;
    QPushButton* m_modifyPasswordButton = nullptr;
    Service* m_apacheService = nullptr;
};
