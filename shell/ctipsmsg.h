// Frameless toast that hides itself after a time, or stays until taken away.
#pragma once

#include <QString>
#include <QWidget>

class QFont;
class QLabel;
class QTimer;

// The text laid out to fit a width: unchanged when it fits on one line; else broken
// into lines (at word boundaries where there are any, "/" and Chinese characters
// included, else anywhere) joined by "\n"; when that takes more than maxLines lines
// the middle of the text gives way to "…", so that its start and its end (a saved
// file's name) stay whole.
QString fit_tip_text(const QString& text, const QFont& font, int width, int maxLines);

namespace Ui {
class tipMsg;
}

class CTipsMsg : public QWidget {
    Q_OBJECT
public:
    CTipsMsg(QWidget* parent, int durationMs);
    ~CTipsMsg() override;

    void showTip(const QString& text, unsigned durationMs);
    // The widest the toast may grow (its owner's width less a margin); 0: no limit.
    // A longer text is shown on more lines, see fit_tip_text.
    void setWidthLimit(int width) { m_widthLimit = width; }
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
    int m_widthLimit = 0;
};
