#include "room/cnetstatedlg.h"

#include "shell/apputils.h"

#include <QPushButton>
#include <QVBoxLayout>

CnetStateDlg::CnetStateDlg(QWidget* owner)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner)
{
    auto* layout = new QVBoxLayout(this);
    m_local = new QPushButton(QString::fromUtf8("关闭本地视频"), this);
    m_local->setObjectName("btn_operate_local");
    m_local->setCheckable(true);
    m_remote = new QPushButton(QString::fromUtf8("关闭远端视频"), this);
    m_remote->setObjectName("btn_operate_remote");
    m_remote->setCheckable(true);
    m_remote->setChecked(true);
    layout->addWidget(m_local);
    layout->addWidget(m_remote);
    connect(m_local, SIGNAL(clicked()), this, SLOT(slot_operate_local()));
    connect(m_remote, SIGNAL(clicked()), this, SLOT(slot_operate_remote()));
    setMouseTracking(true);
}

void CnetStateDlg::setLocalVideoState(bool on)
{
    m_local->setChecked(on);
    m_local->setText(QString::fromUtf8(on ? "关闭本地视频" : "打开本地视频"));
}

void CnetStateDlg::addNetSample(int, int) {}

QString CnetStateDlg::levelIconPath() const
{
    return app_dir_path() + QString("custom/images/network/n0%1.png").arg(qBound(1, m_level, 5));
}

void CnetStateDlg::popup(bool show, bool)
{
    setVisible(show);
}

void CnetStateDlg::slot_operate_local()
{
    emit sig_operate_local(m_local->isChecked());
}

void CnetStateDlg::slot_operate_remote()
{
    emit sig_operate_remote(m_remote->isChecked());
}
