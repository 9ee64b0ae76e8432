#pragma once
// Items of the font list and their per-item attributes. While the list's
// repainting is suspended the model collects changes silently and tells the
// view once at the end, so a fill of thousands of items costs one layout.

#include "catalogue/itemtext.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

namespace glyphora {

struct FontItem {
    // The item's text. A catalogue item's, its name, the line break and the
    // sample, is kept as the name alone: ten thousand of them would otherwise
    // hold the sample line ten thousand times, and the name twice.
    QString text() const { return sampled ? head + SampledTail : head; }
    // Its two lines, as SplitItemText gives them; valid while the item is.
    ItemLines lines() const { return sampled ? ItemLines{true, head, SampleText} : SplitItemText(head); }
    StoredText stored() const { return {head, sampled ? QStringView(SampledTail) : QStringView()}; }
    void setText(const QString &text);

    QString head;              // the whole text, or the name before the sample
    QString face;              // empty: the list's own face
    int size = -1;             // points; -1: the list's own size
    std::optional<bool> bold, italic, underline, strike;
    std::optional<QRgb> color; // empty: the list's own text colour
    int mark = 0;
    bool sampled = false;      // head is followed by a line break and the sample
};

class FontListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // What the item's accessible description says; none without it.
    void setDescriber(std::function<QString(const FontItem &)> describe) { m_describe = std::move(describe); }

    const FontItem *item(int row) const;
    int count() const { return int(m_rows.size()); }

    void clear();
    void append(const QString &text);
    bool insert(int row, const QString &text);
    // Applies f to the item; the view learns of it now or at endBulk().
    // resizes: the change can alter the row height.
    template <class F> bool modify(int row, F &&f, bool resizes = false)
    {
        if (row < 0 || row >= m_rows.size())
            return false;
        f(*m_rows[row]);
        attributeChanged(row, resizes);
        return true;
    }

    void beginBulk();
    void endBulk();
    bool inBulk() const { return m_bulk; }

private:
    void structureChanging();
    void attributeChanged(int row, bool resizes);

    FontItem *make(const QString &text);

    // Items stay where they were made; the rows only point at them, so an
    // insertion near the top of thousands of rows moves pointers, not items.
    std::deque<FontItem> m_store;
    std::function<QString(const FontItem &)> m_describe;
    QList<FontItem *> m_rows;
    bool m_bulk = false;
    bool m_resetOpen = false;
    bool m_attributesDirty = false;
};

} // namespace glyphora
