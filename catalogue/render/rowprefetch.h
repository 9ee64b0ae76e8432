#pragma once
// Warms, while the program is idle, the rows just beyond what a list view
// shows, so the next page paints with its faces already loaded. It starts
// after every paint of the view (at once when the view has scrolled, after a
// pause otherwise) and stops once the rows around the visible ones are warm.
// Each turn of the event loop does a few milliseconds of work at most (one
// row at least), so a key press never waits long behind it.

#include <QBasicTimer>
#include <QObject>

#include <functional>
#include <vector>

class QAbstractItemView;

namespace glyphora {

class RowPrefetcher : public QObject
{
public:
    using Warm = std::function<void(int row)>;

    // warm(row) loads what painting that row needs; the prefetcher belongs to
    // the view and watches the model the view has now.
    RowPrefetcher(QAbstractItemView *view, Warm warm);

    void setSliceMs(int ms) { m_sliceMs = ms; }
    // reach() rows from the top shown should be warm too, whichever way the
    // view moves: what it would show with smaller rows.
    void setReach(std::function<int()> reach) { m_reach = std::move(reach); }
    void setSettleMs(int ms) { m_settleMs = ms; }
    // Called as the view paints rows first..last after it scrolled, before
    // they are painted and before the rows around them are warmed.
    void setOnScroll(std::function<void(int first, int last)> f) { m_onScroll = std::move(f); }
    bool isActive() const { return m_timer.isActive(); }

    // The rows to warm, nearest first, for a view showing rows first..last of
    // count: pagesAhead pages in the direction the view last moved (downwards
    // unless it moved up), pagesBehind back, then the rows below up to
    // first + reach - 1; maxRows in all.
    static std::vector<int> Order(int first, int last, int count, bool downwards,
                                  int pagesAhead, int pagesBehind, int maxRows, int reach = 0);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void schedule();
    void restart(int ms);

    QAbstractItemView *m_view;
    Warm m_warm;
    std::function<int()> m_reach;
    std::function<void(int, int)> m_onScroll;
    QBasicTimer m_timer;
    int m_interval = 0;
    std::vector<int> m_order;
    size_t m_next = 0;
    int m_lastFirst = -1;
    bool m_downwards = true;
    int m_sliceMs = 4, m_settleMs = 250;
};

} // namespace glyphora
