// Recording indicator with its clock and the pause, restore and stop buttons.
#pragma once

#include "room/toolbarbase.h"

class QLabel;
class QPushButton;

class RecordToolbar : public ToolbarBase {
    Q_OBJECT
public:
    explicit RecordToolbar(QWidget* parent);
    ~RecordToolbar() override;

    // True shows the bar and starts the clock; false sets the clock to zero and hides the bar.
    void start(bool on);
    // Changes the display and halts the clock; the recording itself is not touched.
    void setPaused(bool paused);
    QString timeText() const;
    QToolButton* pauseButton() const { return m_pause; }
    QToolButton* restoreButton() const { return m_restore; }
    QToolButton* stopButton() const { return m_stop; }
    // 0 while no clock runs.
    int clockTimerId() const { return m_timer; }

public slots:
    void slot_click_pauseRecord();
    void slot_click_restoreRecord();
    void slot_click_stopRecord();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QPushButton* m_recordingTip;
    QLabel* m_pauseTip;
    QToolButton* m_pause;
    QToolButton* m_restore;
    QToolButton* m_stop;
    QLabel* m_time;
    int m_timer = 0;
    // Counted ticks without the paused ones; start(false) sets it back.
    int m_seconds = 0;
    bool m_paused = false;
};
