/*
 * Asks a participant whether to leave and hands the answer back as the dialog's result code: 1 for
 * leave, 0 for cancel or the close button. The constructor wires the buttons to slots that end the
 * dialog through done(). Because the window has no frame, the three mouse handlers move it
 * themselves, sharing dragging and dragPos between press, move and release.
 */
#include "room/ccloseguest.h"

#include "shell/apputils.h"
#include "ui_close_guest.h"

#include <QMouseEvent>

CCloseGuest::CCloseGuest(QWidget* parent) : QDialog(parent), ui(new Ui::close_guest)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->toolButton_close, SIGNAL(clicked()), this, SLOT(slot_clicked_close()));
    connect(ui->pushButton_leave, SIGNAL(clicked()), this, SLOT(slot_cliked_leave()));
    connect(ui->pushButton_cancel, SIGNAL(clicked()), this, SLOT(slot_clicked_cancel()));
    setStyleSheet(read_qss_file("custom/qss/GuestCloseDialog.qss"));
    dragging = false;
    ui->label_title->setText(QString::fromUtf8("离开教室"));
    ui->label_tips->setText(QString::fromUtf8("您是否要离开教室？"));
    ui->pushButton_leave->setText(get_string_var("orv3.meeting.leave"));
    ui->pushButton_cancel->setText(get_string_var("orv3.cancel"));
}

CCloseGuest::~CCloseGuest()
{
    delete ui;
}

void CCloseGuest::setTips(const QString& text)
{
    ui->label_tips->setText(text);
}

QString CCloseGuest::tips() const
{
    return ui->label_tips->text();
}

void CCloseGuest::hide_cancle()
{
    ui->pushButton_cancel->hide();
}

void CCloseGuest::slot_clicked_close()
{
    done(0);
}

void CCloseGuest::slot_cliked_leave()
{
    done(1);
}

void CCloseGuest::slot_clicked_cancel()
{
    done(0);
}

void CCloseGuest::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragPos = event->globalPos();
        dragging = true;
    }
}

void CCloseGuest::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    // Moves by the step since the last event: a cursor going from (100,100) to (105,98) shifts the
    // window by (5,-2). dragPos must then follow, or the same step would be added again.
    move(pos() + event->globalPos() - dragPos);
    dragPos = event->globalPos();
}

void CCloseGuest::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}
