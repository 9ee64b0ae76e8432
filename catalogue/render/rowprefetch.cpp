#include "catalogue/render/rowprefetch.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>

#include <algorithm>

namespace glyphora {

RowPrefetcher::RowPrefetcher(QAbstractItemView *view, Warm warm)
    : QObject(view), m_view(view), m_warm(std::move(warm))
{
    view->viewport()->installEventFilter(this);
    // After a change of the items the rows about to be painted matter first;
    // the next paint starts warming again, with the items as they are then.
    if (QAbstractItemModel *model = view->model()) {
        const auto stop = [this] { m_timer.stop(); };
        connect(model, &QAbstractItemModel::layoutChanged, this, stop);
        connect(model, &QAbstractItemModel::modelReset, this, stop);
        connect(model, &QAbstractItemModel::dataChanged, this, stop);
        connect(model, &QAbstractItemModel::rowsInserted, this, stop);
        connect(model, &QAbstractItemModel::rowsRemoved, this, stop);
    }
}

std::vector<int> RowPrefetcher::Order(int first, int last, int count, bool downwards,
                                      int pagesAhead, int pagesBehind, int maxRows, int reach)
{
    std::vector<int> rows;
    if (count <= 0 || first < 0 || last < first || first >= count)
        return rows;
    last = std::min(last, count - 1);
    const int page = last - first + 1;
    const int ahead = pagesAhead * page, behind = pagesBehind * page;
    // Rows at distances from..to beyond the visible ones, ahead or back.
    const auto beyond = [&](bool forward, int from, int to) {
        for (int d = from; d <= to; ++d) {
            const int r = forward == downwards ? last + d : first - d;
            if (r >= 0 && r < count)
                rows.push_back(r);
        }
    };
    beyond(true, 1, std::min(page, ahead)); // the next page
    beyond(false, 1, behind);               // the page back
    beyond(true, page + 1, ahead);          // further ahead
    // Rows below that smaller rows would bring into view, unless listed.
    const int below = downwards ? ahead : behind;
    for (int r = last + below + 1; r < std::min(count, first + reach); ++r)
        rows.push_back(r);
    if (int(rows.size()) > maxRows)
        rows.resize(std::max(0, maxRows));
    return rows;
}

bool RowPrefetcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && watched == m_view->viewport())
        schedule();
    return false;
}

void RowPrefetcher::schedule()
{
    QAbstractItemModel *model = m_view->model();
    const QWidget *port = m_view->viewport();
    const QModelIndex top = m_view->indexAt(QPoint(1, 1));
    if (!model || !top.isValid()) {
        m_timer.stop();
        return;
    }
    const QModelIndex bottom = m_view->indexAt(QPoint(1, port->height() - 1));
    const int count = model->rowCount();
    const int first = top.row();
    const int last = bottom.isValid() ? bottom.row() : count - 1;
    const bool scrolled = first != m_lastFirst;
    const bool moved = m_lastFirst >= 0 && scrolled;
    if (moved)
        m_downwards = first > m_lastFirst;
    m_lastFirst = first;
    if (moved && m_onScroll)
        m_onScroll(first, last);
    // Two pages ahead, one back: enough for a held key, a small part of the
    // face cache even at the smallest sizes.
    std::vector<int> order =
        Order(first, last, count, m_downwards, 2, 1, 96, m_reach ? m_reach() : 0);
    if (!scrolled && m_timer.isActive() && m_interval == 0 && order == m_order)
        return; // still warming around this place
    m_order = std::move(order);
    m_next = 0;
    if (m_order.empty()) {
        m_timer.stop();
    } else if (scrolled) {
        // The next page is wanted soon: the user is paging.
        restart(0);
    } else {
        // Painted in place (a restyle, the selection): while the user keeps
        // changing sizes or styles the neighbours would be warmed for nothing.
        restart(m_settleMs);
    }
}

void RowPrefetcher::restart(int ms)
{
    m_interval = ms;
    m_timer.start(ms, this);
}

void RowPrefetcher::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId())
        return QObject::timerEvent(event);
    const int count = m_view->model() ? m_view->model()->rowCount() : 0;
    if (!m_view->isVisible()) {
        m_timer.stop();
        return;
    }
    if (m_interval != 0)
        restart(0); // after a settling delay, go on without one
    QElapsedTimer slice;
    slice.start();
    while (m_next < m_order.size()) {
        const int row = m_order[m_next++];
        if (row < count)
            m_warm(row);
        if (slice.elapsed() >= m_sliceMs)
            break;
    }
    if (m_next >= m_order.size())
        m_timer.stop();
}

} // namespace glyphora
