/*
 * Passes a typed password on by signal and leaves the window open on confirm, so whoever receives
 * the signal decides when it closes. Only cancelling hides it from within.
 */
#include "shell/cpassvalidatedlg.h"

#include "ui_passValidateDlg.h"

CPassValidateDlg::CPassValidateDlg(QWidget* parent) : QWidget(parent), ui(new Ui::passValidateDlg)
{
    ui->setupUi(this);
    // Enter in the field and the confirm button share one slot, so both send the same signal, even
    // for an empty text.
    connect(ui->lineEdit_password, SIGNAL(returnPressed()), this, SLOT(slot_confirm_click()));
    connect(ui->btn_confirm, SIGNAL(clicked()), this, SLOT(slot_confirm_click()));
    connect(ui->btn_cancel, SIGNAL(clicked()), this, SLOT(slot_cancel_click()));
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint & ~Qt::WindowMaximizeButtonHint) |
                   Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QString::fromUtf8("请输入密码"));
}

CPassValidateDlg::~CPassValidateDlg()
{
    // The form object is no QObject child, so it needs its own delete.
    delete ui;
}

QString CPassValidateDlg::password() const
{
    return ui->lineEdit_password->text();
}

void CPassValidateDlg::clearPassword()
{
    ui->lineEdit_password->clear();
}

void CPassValidateDlg::slot_confirm_click()
{
    emit sig_confirm_click(ui->lineEdit_password->text());
}

void CPassValidateDlg::slot_cancel_click()
{
    // Emptied before hiding, so the next showing starts blank.
    ui->lineEdit_password->clear();
    hide();
}
