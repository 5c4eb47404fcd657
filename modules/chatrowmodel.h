// The rows of the chat panel's message list as a model: what each row shows (a time,
// a header or a message) and its size. New rows arrive in batches, so the list lays
// itself out once per batch, not once per row.
#pragma once

#include <QAbstractListModel>
#include <QSize>
#include <QString>
#include <QVector>

class ChatRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum RowType { TimeRow, HeaderRow, MessageRow };
    enum RowRole {
        RowTypeRole = Qt::UserRole + 1,
        RowTextRole,    // the time text, the header's plain text or the message text
        RowNameARole,   // header rows: who said it
        RowNameBRole,   // header rows: to whom
        RowPublicRole,  // header rows
        RowKindRole,    // header and message rows: ChatMsgItem::Kind
        RowFailedRole,  // own message rows: refused by the engine
    };

    struct Row {
        int type = TimeRow;
        QString text;
        QString nameA;
        QString nameB;
        bool isPublic = false;
        int kind = 0;
        bool failed = false;
        QSize sizeHint;
    };

    explicit ChatRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void append(const QVector<Row>& rows);
    const Row& row(int r) const { return m_rows[r]; }
    void setFailed(int r);
    void setSizeHint(int r, QSize size);

private:
    QVector<Row> m_rows;
};
