// One row of the chat panel's message list: a message bubble (own messages at the
// right in blue, the others' at the left in grey) or a header row telling who said
// it to whom. A row lays itself out whenever it is painted.
#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;

class ChatMsgItem : public QWidget {
    Q_OBJECT
public:
    enum Kind { OtherMessage = 1, OwnMessage = 2 };

    // A message row; parent is the panel, whose width sizes the bubble.
    ChatMsgItem(QWidget* parent, const QString& text, int kind);
    // A header row: nameA said it to nameB (privately unless isPublic).
    ChatMsgItem(QWidget* parent, const QString& nameA, const QString& nameB, bool isPublic, int kind);

    // The font of all measuring and of the bubble.
    static QFont messageFont();
    // The bubble of a simplified text in a panel of that width.
    static QSize bubbleSizeFor(const QString& text, int panelWidth);

    void layoutRow();
    QSize bubbleSize() const { return m_bubbleSize; }
    bool isHeader() const { return m_header; }
    int kind() const { return m_kind; }
    QString text() const { return m_text; }
    // The plain form of a header row's text ("A对B说:" and "(私聊)").
    QString headerText() const;
    QPlainTextEdit* bubble() const { return m_bubble; }
    QLabel* headerLabel() const { return m_headerLabel; }

    // An own message the engine refused: the row says it was not sent.
    void setSendFailed(bool failed);
    bool isSendFailed() const { return m_failedMark != nullptr; }

signals:
    void sendItemSize(int width, int height);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void computeBubbleSize();
    void paintBackground();
    void layoutContent();
    void layoutHeader();

    QString m_text;
    int m_kind;
    QWidget* m_panel;
    QSize m_bubbleSize;
    bool m_header = false;
    bool m_public = false;
    QString m_nameA;
    QString m_nameB;
    QPlainTextEdit* m_bubble = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLabel* m_failedMark = nullptr;
};
