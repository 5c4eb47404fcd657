/*
 * Fills a row from its own copy of one InviteMeetingInfo and answers a click by sending that copy
 * out in a signal, which leaves the starting or joining to the receiver.
 */
#include "home/cmitem.h"

#include "home/homerules.h"
#include "shell/apputils.h"
#include "ui_mylistItem.h"

#include <QFontMetrics>

Cmitem::Cmitem(InviteMeetingInfo info) : CitemBase(nullptr), ui(new Ui::mylistItem), m_info(info)
{
    ui->setupUi(this);
    ui->label_roomId->setText(m_info.room_id);
    const QDateTime start = class_time(m_info.start_time);
    const QDateTime end = class_time(m_info.end_time);
    ui->label_date->setText(class_date_text(start, QDate::currentDate()));
    ui->label_time->setText(class_time_text(start, end));

    ui->label_topic->setToolTip(m_info.topic);
    // Measured with a font built here, so the cut fits only while the label draws in the same one.
    // With a label 200 wide the text gets 185 pixels.
    QFont font(ui_font_family());
    font.setPixelSize(12);
    ui->label_topic->setText(
        QFontMetrics(font).elidedText(m_info.topic, Qt::ElideRight, ui->label_topic->width() - 15));

    connect(ui->pushButton_startMeetting, SIGNAL(clicked()), this, SLOT(slot_start_meeting()));
    connect(ui->pushButton_joinMeetting, SIGNAL(clicked()), this, SLOT(slot_join_meeting()));
    ui->stackedWidget->hide();
}

Cmitem::~Cmitem()
{
    delete ui;
}

void Cmitem::slot_start_meeting()
{
    emit sig_start_meeting(m_info);
}

void Cmitem::slot_join_meeting()
{
    emit sig_join_meeting(m_info);
}

void Cmitem::setOwnedMeeting(bool bOwned)
{
    // Only picks the page; enterEvent and leaveEvent decide whether the stack is seen.
    ui->stackedWidget->setCurrentIndex(bOwned ? 0 : 1);
}

void Cmitem::showButtons(bool show)
{
    // A button hidden here stays hidden even when the pointer brings the stack back.
    ui->pushButton_startMeetting->setVisible(show);
    ui->pushButton_joinMeetting->setVisible(show);
}

void Cmitem::enterEvent(QEvent* event)
{
    ui->stackedWidget->show();
    CitemBase::enterEvent(event);
}

void Cmitem::leaveEvent(QEvent* event)
{
    ui->stackedWidget->hide();
    CitemBase::leaveEvent(event);
}
