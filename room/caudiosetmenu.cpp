#include "room/caudiosetmenu.h"

CAudioSetMenu::CAudioSetMenu(QWidget* parent) : QMenu(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}
