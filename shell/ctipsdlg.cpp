/*
 * Shows one message in a frameless window kept on top, and closes it by button or timer. Both ways
 * end in close_tips(), which hides the window, stops the timer and empties the label.
 */
#include "shell/ctipsdlg.h"

#include "ui_tipsdialog.h"

#include <QPainter>
#include <QStyleOption>
#include <QTimer>

CTipsDlg::CTipsDlg(QWidget* parent) : QWidget(parent), ui(new Ui::TipsDialog), m_timer(nullptr)
{
    ui->setupUi(this);
    hide();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    m_timer = new QTimer(this);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(close_tips()));
    connect(ui->btn_clos_dlg, SIGNAL(clicked()), this, SLOT(close_tips()));
}

CTipsDlg::~CTipsDlg()
{
    delete ui;
}

void CTipsDlg::showTips(QString msg, bool bAutoHide)
{
    // Starting a running timer begins the interval anew, so a second auto-hiding tip gets its full
    // time.
    if (bAutoHide)
        m_timer->start(m_autoHideMs);
    ui->label_msg->setText(msg);
    show();
    activateWindow();
    raise();
}

void CTipsDlg::close_tips()
{
    hide();
    // The timer is not single-shot and would go on firing every interval if it were not stopped
    // here.
    m_timer->stop();
    ui->label_msg->clear();
}

void CTipsDlg::setCloseBtnVisible(bool bVisible)
{
    ui->btn_clos_dlg->setVisible(bVisible);
}

void CTipsDlg::paintEvent(QPaintEvent*)
{
    // A plain QWidget subclass gets its style sheet background only when it draws PE_Widget
    // itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
