/*
 * Stores the chat rows and announces each change to the attached views. Rows are only ever added
 * at the end, so a row number stays valid for the later setFailed() and setSizeHint() calls, which
 * ignore numbers out of range.
 */
#include "modules/chatrowmodel.h"

ChatRowModel::ChatRowModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatRowModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: no row has children.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ChatRowModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& r = m_rows[index.row()];
    switch (role) {
    case Qt::SizeHintRole:
        return r.sizeHint;
    case RowTypeRole:
        return r.type;
    case RowTextRole:
        return r.text;
    case RowNameARole:
        return r.nameA;
    case RowNameBRole:
        return r.nameB;
    case RowPublicRole:
        return r.isPublic;
    case RowKindRole:
        return r.kind;
    case RowFailedRole:
        return r.failed;
    default:
        return QVariant();  // the row widgets show everything
    }
}

void ChatRowModel::append(const QVector<Row>& rows)
{
    // An empty batch would announce a range that ends before it starts, which Qt does not allow.
    if (rows.isEmpty())
        return;
    // The last number is inclusive: two rows added to three are 3 to 4.
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size() + rows.size() - 1);
    m_rows += rows;
    endInsertRows();
}

void ChatRowModel::setFailed(int r)
{
    if (r < 0 || r >= m_rows.size())
        return;
    m_rows[r].failed = true;
    emit dataChanged(index(r), index(r), {RowFailedRole});
}

void ChatRowModel::setSizeHint(int r, QSize size)
{
    // An equal size sends no dataChanged, sparing the views a needless layout.
    if (r < 0 || r >= m_rows.size() || m_rows[r].sizeHint == size)
        return;
    m_rows[r].sizeHint = size;
    emit dataChanged(index(r), index(r), {Qt::SizeHintRole});
}
