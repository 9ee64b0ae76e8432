#pragma once
// Warms, while the program is idle, the rows just beyond what a list view
// shows, so the next page paints with its faces already loaded. It starts
// after every paint of the view (at once when the view has scrolled, after a
// pause otherwise) and stops once the rows around the visible ones are warm; each turn of the event loop does a few milliseconds of work
// at most (one row at least), so a key press never waits long behind it.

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

    // Pages beyond the visible rows that are warmed ahead (in the direction
    // the view last moved) and behind, and the most rows warmed in all.
    void setReach(int pagesAhead, int pagesBehind, int maxRows);
    void setSliceMs(int ms) { m_sliceMs = ms; }
    void setSettleMs(int ms) { m_settleMs = ms; }
    bool isActive() const { return m_timer.isActive(); }

    // The rows to warm, nearest first, for a view showing rows first..last of
    // count; downwards: the view last moved down (or has not moved).
    static std::vector<int> Order(int first, int last, int count, bool downwards,
                                  int pagesAhead, int pagesBehind, int maxRows);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void schedule();
    void startTimer(int ms);

    QAbstractItemView *m_view;
    Warm m_warm;
    QBasicTimer m_timer;
    int m_interval = 0;
    std::vector<int> m_order;
    size_t m_next = 0;
    int m_lastFirst = -1;
    bool m_downwards = true;
    int m_ahead = 2, m_behind = 1, m_maxRows = 96, m_sliceMs = 4, m_settleMs = 250;
};

} // namespace glyphora
