#include "shell/loginframe.h"

#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "ui_loginframe.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>

loginframe* g_loginWindow = nullptr;

namespace {
const char* const kVersion = "v3.5.1";
}

loginframe::loginframe(QWidget* parent) : QMainWindow(parent), ui(new Ui::loginframeClass)
{
    g_loginWindow = this;
    ui->setupUi(this);
    setWindowTitle(get_string_var("orv3.name"));
    ui->label_version1->setText(kVersion);
    ui->label_version2->setText(kVersion);
    ui->pushButton_loginPage->setText(get_string_var("orv3.login"));
    ui->pushButton_joinPage->setText(get_string_var("orv3.join"));
    ui->pushButton_login->setEnabled(false);
    connect(ui->pushButton_loginPage, SIGNAL(clicked()), this, SLOT(slot_enter_loginpage()));
    connect(ui->pushButton_back, SIGNAL(clicked()), this, SLOT(slot_enter_frontpage()));
}

loginframe::~loginframe()
{
    if (g_loginWindow == this)
        g_loginWindow = nullptr;
    delete ui;
}

void loginframe::showStart()
{
    if (CAppSettings::instance()->isAutoLogin())
        slot_enter_loginpage();
    show();
}

void loginframe::directJoinMeeting(QMap<QString, QString> params)
{
    qDebug() << "directJoinMeeting, keys:" << params.keys();
    m_joinParams = params;
    show();
}

void loginframe::slot_enter_loginpage()
{
    ui->stackedWidget->setCurrentIndex(1);
}

void loginframe::slot_enter_frontpage()
{
    ui->stackedWidget->setCurrentIndex(0);
}

void loginframe::showEvent(QShowEvent* event)
{
    qDebug() << "login window shown";
    QMainWindow::showEvent(event);
}

void loginframe::closeEvent(QCloseEvent* event)
{
    QCoreApplication::exit(0);
    event->accept();
}
