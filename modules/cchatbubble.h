// The notice over the room window that a chat message arrived while the chat panel
// was closed: who said it to whom and the start of the text; hides 10 s after the
// last message it showed. Clicking the text asks for the panel.
#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class chatBubbleDlg;
}

class CChatBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHideMs = 10000;

    explicit CChatBubble(QWidget* parent);
    ~CChatBubble() override;

    void showMessage(const QString& sender, const QString& receiver, const QString& text, bool isPublic);
    // Keeps the bubble above the parent's bottom by bottomOffset; false while hidden.
    bool updatePosition(int bottomOffset);

    QString title() const;
    QString messageText() const;

signals:
    void sig_clcik_bubbleMsg();

public slots:
    void slot_click_closebtn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::chatBubbleDlg* ui;
    int m_hideTimer = 0;
};
