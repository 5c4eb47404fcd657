// Frameless toast that hides itself after a time, or stays until taken away.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace Ui {
class tipMsg;
}

class CTipsMsg : public QWidget {
    Q_OBJECT
public:
    CTipsMsg(QWidget* parent, int durationMs);
    ~CTipsMsg() override;

    void showTip(const QString& text, unsigned durationMs);
    void showPinned(const QString& text, bool show);

    QString text() const { return m_text; }
    unsigned defaultDuration() const { return m_duration; }
    bool isPinned() const { return m_pinned; }
    QLabel* label() const;
    QTimer* timer() const { return m_timer; }

    // The font the toast measures its text with.
    static QFont tipFont();

public slots:
    void slot_close_wnd();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::tipMsg* ui;
    QString m_text;
    QTimer* m_timer;
    unsigned m_duration;
    bool m_pinned = false;
};
