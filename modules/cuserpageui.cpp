#include "modules/cuserpageui.h"

CUserPageUi::CUserPageUi(QWidget* parent) : QWidget(parent)
{
    setObjectName("CUserPageUi");
}

void CUserPageUi::slot_putdown()
{
    if (m_selfIsHost)
        return;
    emit sig_putdown();
}
