/*
 * Offers the host three outcomes and returns them as the dialog's result code: 2 ends the course,
 * 1 leaves, 0 stays, which cancel and the close button share. Each button's slot calls done() with
 * its code. Dragging the frameless window depends on a left press having set dragging and dragPos
 * first.
 */
#include "room/cclosemaster.h"

#include "shell/apputils.h"
#include "ui_close_master.h"

#include <QMouseEvent>

CCloseMaster::CCloseMaster(QWidget* parent) : QDialog(parent), ui(new Ui::close_master)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(ui->toolButton_close, SIGNAL(clicked()), this, SLOT(slot_clicked_close()));
    connect(ui->pushButton_finish, SIGNAL(clicked()), this, SLOT(slot_clicked_finished()));
    connect(ui->pushButton_leave, SIGNAL(clicked()), this, SLOT(slot_cliked_leave()));
    connect(ui->pushButton_cancel, SIGNAL(clicked()), this, SLOT(slot_clicked_cancel()));
    setStyleSheet(read_qss_file("custom/qss/MasterCloseDialog.qss"));
    dragging = false;
    ui->label_title->setText(QString::fromUtf8("结束课程或离开教室"));
    ui->label_tips->setText(QString::fromUtf8("如果您不想中断课程，请在离开前指定一个主持人"));
    ui->pushButton_finish->setText(QString::fromUtf8("结束课程"));
    ui->pushButton_leave->setText(get_string_var("orv3.meeting.leave"));
    ui->pushButton_cancel->setText(get_string_var("orv3.cancel"));
}

CCloseMaster::~CCloseMaster()
{
    delete ui;
}

void CCloseMaster::slot_clicked_finished()
{
    // Neither QDialog::Accepted (1) nor Rejected (0): finished(2) is emitted, but accepted() and
    // rejected() are not, so a caller has to look at the code itself.
    done(2);
}

void CCloseMaster::slot_clicked_close()
{
    done(0);
}

void CCloseMaster::slot_cliked_leave()
{
    done(1);
}

void CCloseMaster::slot_clicked_cancel()
{
    done(0);
}

void CCloseMaster::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragPos = event->globalPos();
        dragging = true;
    }
}

void CCloseMaster::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    // A step, not a total: dragPos moves on below after each shift.
    move(pos() + event->globalPos() - dragPos);
    dragPos = event->globalPos();
}

void CCloseMaster::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}
