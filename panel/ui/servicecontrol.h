#pragma once
// One tile of the service list: the service's title, a status glyph and a status text, and a
// "…" button that opens the row's action menu (open, view log, change port, change account,
// install, uninstall, stop, start, reinstall). The menu's entries are fixed when the row is
// built; which of them are enabled is decided from a fresh state query each time it opens.
//
// The actions start one worker each (ServiceInstaller or ModifyRunner), connected by name and
// released on finished; the row keeps no pointer to them. Their progress texts go straight to
// this row, whatever service id they carry (a group's members report on the group's row);
// their messages go to the log through the Controller.
//
// The Controller and the service are not owned and outlive the row. User-interface thread only:
// opening the menu, the initial status and the account change query the service's state here.

#include "glang.h"
#include "gscale.h"

#include <QString>
#include <QVariant>
#include <QWidget>

class Controller;
class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class RvOffsetMenu;
class Service;
class ServiceInstaller;

class ServiceControl : public QWidget, public GScale, public GLang {
    Q_OBJECT

public:
    ServiceControl(Controller* controller, Service* service, QWidget* parent);

    // The widgets, the menu, then the first status.
    void setup();
    void buildMenu();
    // Action texts and status text in the current language, the "…" button's place and the
    // menu's offset. Queries nothing.
    void retranslate();
    // Shows the current progress as glyph and text; "init_self" queries the service's state.
    void updateStatus();
    void setProgress(const QString& text);
    QString serviceId() const;

    QString progress() const { return m_progress; }
    QString statusKey() const { return m_statusKey; }
    RvOffsetMenu* menu() const { return m_menu; }

public slots:
    void onVisitClick();
    void onViewLogClick();
    void onModifyPortClick();
    void onModifyAccountClick();
    void refreshMenu();
    void onInstallClick();
    void onStopServiceClick();
    void onStartServiceClick();
    void onReinstallClick();
    void onUninstallClick();
    void onReciveMsg(const QVariant& message);
    void onSingleInstallFinished(bool ok);
    void onSingleStopFinished(bool ok);
    void onSingleReinstallFinished(bool ok);
    void onSingleUninstallFinished(bool ok);
    void onSingleStartFinished(bool ok);
    void onStateChanged(const QString& text);
    void onModifySccess(const QString& port);

private:
    QLabel* makeLabel(const QString& forUse, const QString& text, QWidget* parent) const;
    QAction* makeAction(const char* objectName, const char* slot);
    void renderStatusText();
    // A ServiceInstaller for this row's service, connected to the row and to the finish slot,
    // released on finished, then started.
    void startInstaller(const char* finishSlot, void (ServiceInstaller::*start)());
    void changeAccount(const QString& account, const QString& password);
    // Asks whether to restart the service; when confirmed, a ModifyRunner changes the account.
    void confirmAccountChange(const QString& account, const QString& password);
    void finishOperation();

    QString m_progress;
    QString m_statusKey;
    Controller* m_controller = nullptr;
    Service* m_service = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
    QHBoxLayout* m_firstLineLayout = nullptr;
    QHBoxLayout* m_secondLineLayout = nullptr;
    QWidget* m_firstLine = nullptr;
    QWidget* m_secondLine = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_statusIconLabel = nullptr;
    QLabel* m_statusTextLabel = nullptr;
    QPushButton* m_moreButton = nullptr;
    QPushButton* m_menuGlyphButton = nullptr;
    QAction* m_visitAction = nullptr;
    QAction* m_viewLogAction = nullptr;
    QAction* m_modifyPortAction = nullptr;
    QAction* m_modifyAccountAction = nullptr;
    QAction* m_installAction = nullptr;
    QAction* m_uninstallAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_reinstallAction = nullptr;
    RvOffsetMenu* m_menu = nullptr;
};
