#include "room/cvideosetmenu.h"

CVideoSetMenu::CVideoSetMenu(QWidget* parent) : QMenu(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}
