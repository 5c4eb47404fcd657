/*
 * Shows that a recording runs or is paused and counts its seconds with a one-second timer. start
 * shows or hides the bar and owns the timer, setPaused swaps the tips and the pause and restore
 * buttons, and timerEvent counts the ticks. The click slots change what the bar shows and nothing
 * else; RoomWindow connects the same buttons to the recording controller.
 */
#include "room/recordtoolbar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QToolButton>

#include <algorithm>

RecordToolbar::RecordToolbar(QWidget* parent) : ToolbarBase(parent)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_recordingTip = new QPushButton(QString::fromUtf8("录制中..."), this);
    m_recordingTip->setObjectName("recordingTip");
    m_recordingTip->setCheckable(false);
    m_layout->addWidget(m_recordingTip);
    m_pauseTip = new QLabel(QString::fromUtf8("录制已暂停"), this);
    m_pauseTip->setObjectName("recordPauseTip");
    m_pauseTip->setAlignment(Qt::AlignCenter);
    m_pauseTip->hide();
    m_layout->addWidget(m_pauseTip);
    m_pause = createButton("pauseRecord_min", QString::fromUtf8("暂停"), tr("Pause Record"));
    m_restore = createButton("restoreRecord_min", QString::fromUtf8("继续"), tr("Restore Record"));
    m_restore->hide();
    m_stop = createButton("stopRecord_min", QString::fromUtf8("停止"), tr("Stop Record"));
    for (QToolButton* b : {m_pause, m_restore, m_stop})
        b->setCursor(Qt::PointingHandCursor);
    m_time = new QLabel("00:00:00", this);
    m_time->setStyleSheet("color: white;background-color:rgba(35, 35, 35, 90);");
    m_time->setFixedSize(60, 20);
    m_layout->addWidget(m_time);
    connect(m_pause, SIGNAL(clicked(bool)), this, SLOT(slot_click_pauseRecord()));
    connect(m_restore, SIGNAL(clicked(bool)), this, SLOT(slot_click_restoreRecord()));
    connect(m_stop, SIGNAL(clicked(bool)), this, SLOT(slot_click_stopRecord()));
    // The bar stays out of sight until start(true).
    hide();
}

RecordToolbar::~RecordToolbar()
{
    if (m_timer)
        killTimer(m_timer);
}

void RecordToolbar::start(bool on)
{
    if (on) {
        show();
        // A second start(true) keeps the running timer and its count, so the clock goes on instead
        // of jumping back.
        if (!m_timer)
            m_timer = startTimer(1000, Qt::CoarseTimer);
    } else {
        if (m_timer)
            killTimer(m_timer);
        // 0 stands for no timer. Without the reset, the next start(true) would find an old id and
        // never start the clock.
        m_timer = 0;
        m_time->setText("00:00:00");
        m_seconds = 0;
        hide();
    }
    // Starting and stopping both end a pause, so a new recording never opens with the paused tip.
    setPaused(false);
}

void RecordToolbar::setPaused(bool paused)
{
    m_paused = paused;
    m_recordingTip->setVisible(!paused);
    m_pauseTip->setVisible(paused);
    m_restore->setVisible(paused);
    m_pause->setVisible(!paused);
    // Stop is offered while recording and while paused, unlike the other two buttons.
    m_stop->show();
    if (!paused)
        m_recordingTip->setText(QString::fromUtf8("录制中..."));
    // "录制已暂停" is wider than "录制中...": the bar takes the room it needs.
    resize(std::max(width(), sizeHint().width()), height());
}

QString RecordToolbar::timeText() const
{
    return m_time->text();
}

void RecordToolbar::slot_click_pauseRecord()
{
    setPaused(true);
}

void RecordToolbar::slot_click_restoreRecord()
{
    setPaused(false);
}

void RecordToolbar::slot_click_stopRecord()
{
    setPaused(false);
}

void RecordToolbar::timerEvent(QTimerEvent* event)
{
    // Ticks during a pause are dropped, not made up later, so the clock shows recorded time and
    // not time since the start.
    if (event->timerId() != m_timer || m_paused)
        return;
    ++m_seconds;
    // 3725 seconds give "01:02:05". The width 2 is a minimum: from 100 hours on the first figure
    // simply grows.
    const QString text = QString("%1:%2:%3")
                             .arg(m_seconds / 3600, 2, 10, QChar('0'))
                             .arg((m_seconds / 60) % 60, 2, 10, QChar('0'))
                             .arg(m_seconds % 60, 2, 10, QChar('0'));
    m_time->setText(text);
    m_time->repaint();
    qDebug() << "recording time:" << text;
}
