/*
 * Each loss sample is graded to a level from 1 to 5, drawn as two signal images and kept in two
 * windows of equal length, one per direction. Once the windows are full, a new sample first has
 * the older ones judged, and too many poor levels open the window by itself. Three Qt timers then
 * drive hiding, blinking and the check after the pointer leaves. m_autoPopped, set on showing,
 * decides which of the hiding rules apply and whether a restart of the timers also renews the bar
 * on automatic popups.
 */
#include "room/cnetstatedlg.h"

#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsdlg.h"
#include "ui_netstatedlg.h"

#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QPixmap>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>
#include <chrono>

// With ratio 50 a step is 10: a loss of 9 grades 5, 10 grades 4, 35 grades 2, and 40 or more falls
// through to 1. The division is whole, so a ratio below 5 makes the step 0 and no loss figure
// passes a comparison.
int net_loss_level(int loss, int ratio)
{
    // A negative figure is no measured loss: it never passes for the best network.
    if (loss < 0)
        return 1;
    const int v = qMin(loss, 100);
    const int step = ratio / 5;
    for (int level = 5; level >= 2; --level) {
        if (v < (6 - level) * step)
            return level;
    }
    return 1;
}

namespace {

// Levels at or below poorLevel among the last count entries.
int poor_count(const QVector<int>& levels, int count, int poorLevel)
{
    // Counts from the end, so a window longer than count is judged by its newest entries. The
    // caller must have checked that count entries exist.
    return int(std::count_if(levels.end() - count, levels.end(), [poorLevel](int l) { return l <= poorLevel; }));
}

// A steady clock does not jump when the system time is changed, so the suppression period keeps
// its length.
qint64 steady_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

bool net_popup_due(const QVector<int>& down, const QVector<int>& up, int count, int scale, int poorLevel)
{
    if (count <= 0 || down.size() < count || up.size() < count)
        return false;
    // Rounded down and then compared with "more than": count 5 and scale 50 allow 2 poor levels,
    // and the third makes the popup due. The directions are counted apart, so 2 poor downloads and
    // 2 poor uploads do not add up.
    const int allowed = count * scale / 100;
    return poor_count(down, count, poorLevel) > allowed || poor_count(up, count, poorLevel) > allowed;
}

namespace {

// The style sheet may show the buttons as icons only: the text is their tool tip too.
void set_button_text(QToolButton* button, const char* text)
{
    button->setText(QString::fromUtf8(text));
    button->setToolTip(button->text());
}

}  // namespace

CnetStateDlg::CnetStateDlg(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ui(new Ui::netStateDlg), m_owner(owner)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground);
    set_button_text(ui->btn_operate_local, "关闭本地视频");
    set_button_text(ui->btn_operate_remote, "关闭远端视频");
    ui->btn_operate_remote->setChecked(true);
    // Bound to clicked, which setChecked does not emit: setLocalVideoState can follow the real
    // state without sending an operate signal back.
    connect(ui->btn_operate_local, SIGNAL(clicked()), this, SLOT(slot_operate_local()));
    connect(ui->btn_operate_remote, SIGNAL(clicked()), this, SLOT(slot_operate_remote()));
    connect(ui->checkBox_autoPopup, SIGNAL(stateChanged(int)), this, SLOT(slot_check_changed(int)));
    m_images = levelImages();
    setMouseTracking(true);
    // The window filters its own events, which is how eventFilter gets to see its Leave event.
    installEventFilter(this);
    m_tips = new CTipsDlg(owner ? owner : this);
    m_tips->setCloseBtnVisible(false);
    m_tips->hide();
    m_autoPopped = true;
    m_clock = steady_ms;
}

CnetStateDlg::~CnetStateDlg()
{
    for (int* timer : {&m_leaveTimer, &m_autoHideTimer, &m_blinkTimer})
        stop(timer);
    delete ui;
}

QStringList CnetStateDlg::levelImages()
{
    QStringList images;
    for (int level = 1; level <= 5; ++level)
        images << app_dir_path() + QString("custom/images/network/n0%1.png").arg(level);
    return images;
}

void CnetStateDlg::addNetSample(int downLoss, int upLoss)
{
    const ParamInfo& params = CAppSettings::instance()->getRoomParams();
    const int count = params.sampling_count;
    // A count of zero or less turns sampling off: levels, images and windows stay as they were.
    if (count <= 0)
        return;
    m_downLevel = net_loss_level(downLoss, params.packet_loss_ratio);
    m_upLevel = net_loss_level(upLoss, params.packet_loss_ratio);
    m_worstLevel = qMin(m_downLevel, m_upLevel);

    // Level n sits at index n - 1. An image that does not load leaves the previous one on the
    // label.
    QPixmap down(m_images.at(m_downLevel - 1));
    if (!down.isNull())
        ui->label_in->setPixmap(down);
    QPixmap up(m_images.at(m_upLevel - 1));
    if (!up.isNull())
        ui->label_out->setPixmap(up);

    // The rule judges the samples before this one. A window longer than the count (the
    // room's parameters changed) is cut to it, so it neither grows nor stops judging.
    if (m_downLevels.size() >= count) {
        // With a count of 10 the first ten samples only fill the windows; the eleventh is the
        // first to trigger a judgement. Trimming to count - 1 afterwards leaves room for the
        // append below.
        checkAutoPopup();
        while (m_downLevels.size() >= count)
            m_downLevels.removeFirst();
        while (m_upLevels.size() >= count)
            m_upLevels.removeFirst();
    }
    m_downLevels.append(m_downLevel);
    m_upLevels.append(m_upLevel);
}

void CnetStateDlg::checkAutoPopup()
{
    const ParamInfo& params = CAppSettings::instance()->getRoomParams();
    if (!net_popup_due(m_downLevels, m_upLevels, params.sampling_count, params.loss_scale, params.signal_level))
        return;
    // The ticked box bars automatic popups only; popup called from elsewhere does not look at it.
    if (ui->checkBox_autoPopup->isChecked() || isPopupSuppressed())
        return;
    popup(true, true);
}

bool CnetStateDlg::isPopupSuppressed() const
{
    // The start value -1 means no automatic popup yet, so nothing is suppressed.
    return m_suppressedSince >= 0 && m_clock() - m_suppressedSince < kSuppressMs;
}

QString CnetStateDlg::levelIconPath() const
{
    return m_images.at(qBound(1, m_worstLevel, 5) - 1);
}

void CnetStateDlg::setLocalVideoState(bool on)
{
    ui->btn_operate_local->setChecked(on);
    set_button_text(ui->btn_operate_local, on ? "关闭本地视频" : "打开本地视频");
}

void CnetStateDlg::popup(bool show, bool autoPopped)
{
    if (!show) {
        hide();
        return;
    }
    // Must be set before restartTimers, which reads it to choose the timers.
    m_autoPopped = autoPopped;
    // Blinking may have left a button hidden when the window was last closed.
    ui->btn_operate_local->setVisible(true);
    ui->btn_operate_remote->setVisible(true);
    restartTimers();
    QWidget::show();
}

void CnetStateDlg::startLeaveCheck()
{
    restart(&m_leaveTimer, kLeaveCheckMs);
}

void CnetStateDlg::centerTips()
{
    if (m_owner && m_tips)
        m_tips->move((m_owner->width() - m_tips->width()) / 2, 130);
}

void CnetStateDlg::restartTimers()
{
    // Only an automatic popup hides by itself after kAutoHideMs. Each restart, a button click
    // included, also begins the kSuppressMs period anew.
    if (m_autoPopped) {
        restart(&m_autoHideTimer, kAutoHideMs);
        m_suppressedSince = m_clock();
    }
    restart(&m_blinkTimer, kBlinkMs);
}

void CnetStateDlg::restart(int* timer, int ms)
{
    // Stopping first keeps one running timer per id field; 0 stands for not running.
    stop(timer);
    *timer = startTimer(ms);
}

void CnetStateDlg::stop(int* timer)
{
    if (*timer)
        killTimer(*timer);
    *timer = 0;
}

void CnetStateDlg::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_autoHideTimer) {
        hide();
        // Qt timers repeat, so stopping here makes this one fire once. The leave check does the
        // same, while the blink timer runs on until the window is hidden.
        stop(&m_autoHideTimer);
    } else if (id == m_blinkTimer) {
        if (!isVisible()) {
            stop(&m_blinkTimer);
            return;
        }
        blink();
    } else if (id == m_leaveTimer) {
        // The window is top level, so pos() is in screen coordinates like the cursor position. An
        // automatic popup is left to its own timer.
        if (!m_autoPopped && !QRect(pos(), size()).contains(QCursor::pos()))
            hide();
        stop(&m_leaveTimer);
    } else {
        QWidget::timerEvent(event);
    }
}

// A button whose direction is poor and whose video is on blinks.
void CnetStateDlg::blink()
{
    const int poor = CAppSettings::instance()->getRoomParams().signal_level;
    QWidget* remote = ui->btn_operate_remote;
    // In the poor case each tick flips the visibility; otherwise the button is forced back to
    // visible, so it cannot stay hidden after the network recovers.
    remote->setVisible(m_downLevel <= poor && ui->btn_operate_remote->isChecked() ? !remote->isVisible() : true);
    QWidget* local = ui->btn_operate_local;
    local->setVisible(m_upLevel <= poor && ui->btn_operate_local->isChecked() ? !local->isVisible() : true);
}

void CnetStateDlg::focusOutEvent(QFocusEvent* event)
{
    hide();
    QWidget::focusOutEvent(event);
}

void CnetStateDlg::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
}

bool CnetStateDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the window closes it at once only when the user opened it and no automatic hiding is
    // pending.
    if (watched == this && event->type() == QEvent::Leave && !m_autoPopped && !m_autoHideTimer)
        hide();
    return QWidget::eventFilter(watched, event);
}

void CnetStateDlg::slot_operate_local()
{
    emit sig_operate_local(ui->btn_operate_local->isChecked());
    restartTimers();
}

void CnetStateDlg::slot_operate_remote()
{
    // The checked state read here is the one after the click, true meaning that the remote videos
    // are wanted.
    const bool on = ui->btn_operate_remote->isChecked();
    emit sig_operate_remote(on);
    restartTimers();
    if (on) {
        set_button_text(ui->btn_operate_remote, "关闭远端视频");
        if (m_tips)
            m_tips->hide();
    } else {
        set_button_text(ui->btn_operate_remote, "恢复远端视频");
        if (m_tips) {
            m_tips->showTips(QString::fromUtf8("您已关闭了他方视频，可在左上角打开"), false);
            centerTips();
        }
    }
}

void CnetStateDlg::slot_check_changed(int)
{
    restartTimers();
}
