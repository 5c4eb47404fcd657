// Network-state popup of a meeting room: grades the room's download and upload loss
// into five levels, shows them as signal images, pops up by itself when the network
// stays poor, and switches the local video and the remote videos off or on.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

class CTipsDlg;

namespace Ui {
class netStateDlg;
}

// Level 1 (worst) to 5 (best) of one loss figure against the loss figure ratio that
// spans the five levels: steps of ratio / 5, the figure first held to at most 100; a
// negative figure is the worst level.
int net_loss_level(int loss, int ratio);

// Whether the popup is due over the last samples: more than count × scale / 100 of
// the download levels, or of the upload levels, at or below poorLevel. Never before
// both windows hold count levels.
bool net_popup_due(const QVector<int>& down, const QVector<int>& up, int count, int scale, int poorLevel);

class CnetStateDlg : public QWidget {
    Q_OBJECT
public:
    // Milliseconds of a steady clock; tests put their own in.
    using Clock = std::function<qint64()>;

    static constexpr int kLeaveCheckMs = 500;
    static constexpr int kAutoHideMs = 8000;
    static constexpr int kSuppressMs = 60000;
    static constexpr int kBlinkMs = 800;

    explicit CnetStateDlg(QWidget* owner);
    ~CnetStateDlg() override;

    // One statistics sample: the download and upload loss figures of the room.
    void addNetSample(int downLoss, int upLoss);
    // The image of the worse of the last two levels.
    QString levelIconPath() const;
    void setLocalVideoState(bool on);
    // show false hides; show true shows the window, autoPopped telling whether the
    // automatic rule opened it.
    void popup(bool show, bool autoPopped);
    // The pointer left the network icon: hide in a moment unless it is over the window.
    void startLeaveCheck();
    // Puts the tip window in the middle of the owner, near its top.
    void centerTips();

    int worstLevel() const { return m_worstLevel; }
    int downLevel() const { return m_downLevel; }
    int upLevel() const { return m_upLevel; }
    const QVector<int>& downLevels() const { return m_downLevels; }
    const QVector<int>& upLevels() const { return m_upLevels; }
    bool isAutoPopped() const { return m_autoPopped; }
    // Whether automatic popups are barred (for a while after the last one).
    bool isPopupSuppressed() const;
    bool isAutoHidePending() const { return m_autoHideTimer != 0; }
    CTipsDlg* tipWindow() const { return m_tips; }
    Ui::netStateDlg* form() const { return ui; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // The images of the five levels, worst first.
    static QStringList levelImages();

public slots:
    void slot_operate_local();
    void slot_operate_remote();
    void slot_check_changed(int state);

signals:
    void sig_operate_local(bool on);
    void sig_operate_remote(bool on);

protected:
    void timerEvent(QTimerEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkAutoPopup();
    void restartTimers();
    void restart(int* timer, int ms);
    void stop(int* timer);
    void blink();

    Ui::netStateDlg* ui;
    int m_leaveTimer = 0;
    int m_autoHideTimer = 0;
    qint64 m_suppressedSince = -1;  // clock time of the last automatic popup or restart; -1 none
    int m_blinkTimer = 0;
    int m_worstLevel = 5;  // no sample yet: nothing poor to show
    int m_downLevel = 5;
    int m_upLevel = 5;
    QVector<int> m_downLevels;
    QVector<int> m_upLevels;
    QStringList m_images;
    QWidget* m_owner;
    QPointer<CTipsDlg> m_tips;  // a child of the owner, or the window's own without one
    bool m_autoPopped = true;
    Clock m_clock;
};
