/*
 * Makes one row for each service the controller lists, arranges the rows on at most two lines and
 * passes progress texts to the row they name. The rows are made once, in init, which gives them no
 * place or size; relayout derives both from the parent's height and the scale, so it must run
 * again when either changes.
 */
#include "servicecontainer.h"

#include "controller.h"
#include "service.h"
#include "servicecontrol.h"

#include <QDebug>
#include <QStringList>

namespace {

// How many rows the first line holds: 4 rows go 2 + 2, 5 go 3 + 2, and from 7 on the first line
// keeps 3 and the second takes all the others.
int firstLineCount(int rows)
{
    static const int counts[] = {0, 1, 2, 3, 2, 3, 3};
    // The test keeps the index inside the table, whose last entry is for 6 rows.
    return rows > 6 ? 3 : counts[rows];
}

} // namespace

ServiceContainer::ServiceContainer(Controller* controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    init();
}

void ServiceContainer::init()
{
    const QList<Service*> services = m_controller->filteredServices(false, true);
    for (Service* service : services) {
        auto* row = new ServiceControl(m_controller, service, this);
        row->setup();
        m_rows.append(row);
        row->show();
    }
}

// Centres the rows in a square whose side is the parent's height. With height 800, row width 200,
// gap 16 and three rows on the first line, that line is 632 wide and starts at x = 84.
void ServiceContainer::relayout()
{
    const int height = parentWidget() ? parentWidget()->height() : 0;
    const int gap = int(scaled(16));
    const int width = layoutWidthA(height, gap);
    const int rowHeight = layoutWidthB(height, gap);
    const int count = m_rows.size();
    const int first = firstLineCount(count);

    for (int i = 0; i < count; ++i) {
        ServiceControl* row = m_rows.at(i);
        // With 5 rows the first line takes indexes 0 to 2; indexes 3 and 4 start again at column 0
        // below.
        if (i < first)
            row->move(i * (width + gap), 0);
        else
            row->move((i - first) * (width + gap), gap + rowHeight);
        row->setMinimumSize(width, rowHeight);
        row->setMaximumSize(width, rowHeight);
    }
    // Centred by the first line alone, also when the second is longer.
    move((height - (first * width + (first - 1) * gap)) / 2, int(height / 2 - rowHeight * 0.26));
    adjustSize();
}

void ServiceContainer::refresh()
{
    relayout();
    for (ServiceControl* row : qAsConst(m_rows))
        row->retranslate();
}

void ServiceContainer::updateStates(const QString& text)
{
    // Empty parts are kept, so "id|" still has two parts and passes an empty progress text to its
    // row. Parts after the second are ignored, and an id that no row has changes nothing.
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 2) {
        qDebug().noquote() << "service list ignores a progress text without '|':" << text;
        return;
    }
    for (ServiceControl* row : qAsConst(m_rows)) {
        if (row->serviceId() == parts.at(0)) {
            row->setProgress(parts.at(1));
            return;
        }
    }
}
