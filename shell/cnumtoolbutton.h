// Tool button with a small red number badge in its top-right corner.
#pragma once

#include <QString>
#include <QToolButton>

class QLabel;

class CNumToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit CNumToolButton(QWidget* parent = nullptr);

    // Badge for a count: a square sized to the text, rounded by its length.
    void setTipNum(QString text);
    // Shows text on the badge as it is; "1" (blanks aside) takes the badge away.
    void setTipText(QString text);
    // Shows the badge as it is, or clears and hides it (the kept text stays).
    void showTip(bool show);
    QString tipText() const { return m_text; }

    // The font the badge measures its text with.
    static QFont badgeFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_badge;
    QString m_text;
};
