#pragma once
// A standard menu that moves itself when shown: by a fixed offset when one is set, else beside
// an anchor widget (right of it, one anchor height up), else where QMenu put it. The service
// rows' action menus. User-interface thread only.

#include <QMenu>
#include <QPointer>

class RvOffsetMenu : public QMenu {
    Q_OBJECT

public:
    // The anchor is not owned and may be null.
    RvOffsetMenu(QWidget* anchor, QWidget* parent);

    // The offset wins over the anchor.
    void setOffset(int dx, int dy);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_hasOffset = false;
    int m_dx = 0;
    int m_dy = 0;
    QPointer<QWidget> m_anchor;
};
