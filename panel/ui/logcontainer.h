#pragma once
// The log panel at the right of the main window: every message of the run, in arrival order
// and never trimmed, shown as plain text under a tab strip (all messages, then one tab per
// service of the Controller's list). Messages are rendered when shown, so a language switch
// followed by refresh shows the whole log in the new language. User-interface thread only.

#include "glang.h"
#include "gscale.h"
#include "msgresult.h"

#include <QList>
#include <QWidget>

class Controller;
class QButtonGroup;
class QHBoxLayout;
class QPushButton;
class QTextEdit;
class Service;

class LogContainer : public QWidget, public GScale, public GLang {
    Q_OBJECT

public:
    // The controller is not owned; its service list must not change afterwards.
    LogContainer(Controller* controller, QWidget* parent);

    // Texts, size and place in the parent, then the current tab's messages again.
    void refresh();
    // Fills the parent's height at its right edge: the part right of the parent's left square
    // plus a tenth of its height.
    void fitToParent();
    // Records the message and shows it when it belongs to the current tab.
    void appendMsg(MsgResult msg);
    // Every message recorded, in arrival order.
    QList<MsgResult> messages() const { return m_messages; }
    void showAll();
    // The recorded messages the service accepts (its id; a group's members too).
    void showServiceLog(Service* service);
    QString render(MsgResult msg);
    // A 10 px line distance for every paragraph, then the view on the newest text.
    void applyLineSpacing();

public slots:
    // Tab 0 shows every message, tab i + 1 those of the i-th service.
    void serviceClicked(int id);

private:
    void buildTabs();
    void showMessage(const MsgResult& msg);
    void appendParagraph(const QString& text);
    void clearView();
    bool isShownInCurrentTab(const MsgResult& msg) const;
    Service* tabService(int id) const;

    Controller* m_controller = nullptr;
    // The share of the height that widens the panel and its left margin.
    const float m_ratio = 0.1f;
    QWidget* m_tabBar = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    QPushButton* m_allTab = nullptr;
    QButtonGroup* m_buttonGroup = nullptr;
    QList<MsgResult> m_messages;
    QTextEdit* m_textView = nullptr;
    bool m_hasParagraph = false;
    int m_currentTab = 0;
};
