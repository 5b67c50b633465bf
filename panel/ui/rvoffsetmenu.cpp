/*
 * Shifts a menu from its current position as it is shown.
 */
#include "rvoffsetmenu.h"

RvOffsetMenu::RvOffsetMenu(QWidget* anchor, QWidget* parent)
    : QMenu(parent)
    , m_anchor(anchor)
{
}

void RvOffsetMenu::setOffset(int dx, int dy)
{
    m_hasOffset = true;
    m_dx = dx;
    m_dy = dy;
}

void RvOffsetMenu::showEvent(QShowEvent* event)
{
    if (m_hasOffset) {
        // Relative to the current position: offset (10, -5) takes a menu from (100, 200) to (110,
        // 195).
        move(pos() + QPoint(m_dx, m_dy));
        return;
    }
    if (m_anchor) {
        move(pos().x() + m_anchor->width(), pos().y() - m_anchor->height());
        return;
    }
    QMenu::showEvent(event);
}
