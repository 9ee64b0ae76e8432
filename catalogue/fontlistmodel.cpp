#include "catalogue/fontlistmodel.h"

#include "catalogue/itemtext.h"

namespace glyphora {

void FontItem::setText(const QString &text)
{
    const qsizetype name = text.size() - SampledTail.size();
    sampled = text.endsWith(SampledTail) && !QStringView(text).first(name).contains(LineBreak);
    head = sampled ? text.first(name) : text;
}

FontItem *FontListModel::make(const QString &text)
{
    FontItem &it = m_store.emplace_back();
    it.setText(text);
    return &it;
}

int FontListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FontListModel::data(const QModelIndex &index, int role) const
{
    const FontItem *it = item(index.row());
    if (!it || index.column() != 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return it->text();
    // A screen reader reads the name; the sample line would be read out as a
    // made-up word and ten digits.
    case Qt::AccessibleTextRole:
        return ItemName(it->text());
    // Not the sample, the same for every item: what the name cannot tell.
    case Qt::AccessibleDescriptionRole:
        return m_describe ? m_describe(*it) : QString();
    default:
        return {};
    }
}

const FontItem *FontListModel::item(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return nullptr;
    return m_rows[row];
}

void FontListModel::clear()
{
    if (m_bulk) {
        structureChanging();
        m_rows.clear();
        m_store.clear();
        return;
    }
    beginResetModel();
    m_rows.clear();
    m_store.clear();
    endResetModel();
}

void FontListModel::append(const QString &text)
{
    if (m_bulk) {
        structureChanging();
        m_rows.append(make(text));
        return;
    }
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(make(text));
    endInsertRows();
}

bool FontListModel::insert(int row, const QString &text)
{
    if (row < 0 || row > m_rows.size())
        return false;
    if (m_bulk) {
        structureChanging();
        m_rows.insert(row, make(text));
        return true;
    }
    beginInsertRows({}, row, row);
    m_rows.insert(row, make(text));
    endInsertRows();
    return true;
}

void FontListModel::beginBulk()
{
    m_bulk = true;
}

void FontListModel::endBulk()
{
    if (!m_bulk)
        return;
    m_bulk = false;
    if (m_resetOpen) {
        m_resetOpen = false;
        m_attributesDirty = false;
        endResetModel();
    } else if (m_attributesDirty) {
        m_attributesDirty = false;
        // A layout change makes the view measure its uniform rows anew (the
        // size may have changed) and keeps the current item and scroll place.
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
}

void FontListModel::structureChanging()
{
    if (!m_resetOpen) {
        m_resetOpen = true;
        beginResetModel();
    }
}

void FontListModel::attributeChanged(int row, bool resizes)
{
    if (m_bulk) {
        m_attributesDirty = true;
        return;
    }
    if (resizes) {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    }
    const QModelIndex i = index(row);
    emit dataChanged(i, i);
}

} // namespace glyphora
