#include "home/csetpagesimple.h"

#include "shell/cappsettings.h"

#include <QCheckBox>
#include <QVBoxLayout>

CSetPageSimple::CSetPageSimple(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    m_confirmLeave = new QCheckBox(QString::fromUtf8("离开教室时弹框确认"), this);
    m_micOnJoin = new QCheckBox(QString::fromUtf8("加入教室时开启麦克风"), this);
    m_cameraOnJoin = new QCheckBox(QString::fromUtf8("加入教室时开启摄像头"), this);
    layout->addWidget(m_confirmLeave);
    layout->addWidget(m_micOnJoin);
    layout->addWidget(m_cameraOnJoin);
    m_confirmLeave->setChecked(true);
    m_micOnJoin->setChecked(CAppSettings::instance()->isOpenAudio());
    m_cameraOnJoin->setChecked(CAppSettings::instance()->isOpenVideo());
    hide();
}

bool CSetPageSimple::isMicOnJoin() const
{
    return m_micOnJoin->isChecked();
}

bool CSetPageSimple::isCameraOnJoin() const
{
    return m_cameraOnJoin->isChecked();
}

bool CSetPageSimple::isConfirmOnLeave() const
{
    return m_confirmLeave->isChecked();
}

void CSetPageSimple::loadSettings()
{
    m_micOnJoin->setChecked(CAppSettings::instance()->isOpenAudio());
    m_cameraOnJoin->setChecked(CAppSettings::instance()->isOpenVideo());
    show();
}

CSetPageSimple* set_page_simple_instance()
{
    static CSetPageSimple* page = nullptr;
    if (!page)
        page = new CSetPageSimple(nullptr);
    return page;
}
