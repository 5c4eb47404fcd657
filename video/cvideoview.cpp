#include "video/cvideoview.h"

CVideoView::CVideoView(QWidget* parent, QWidget*) : QWidget(parent)
{
}

void CVideoView::setUser(const std::string& userId, const QString& name)
{
    m_userId = userId;
    m_userName = name;
}
