/*
 * Two tool buttons lead to the room: one asks it for the share mode, the other for a whiteboard,
 * each with the button's checked state. The popup hides itself before it calls the room. If its
 * parent does not implement the room interface, clicks do nothing and it stays open.
 */
#include "modules/cshareselector.h"

#include "modules/iroompagehost.h"
#include "ui_shareselector.h"

#include <QPainter>
#include <QStyleOption>

CShareSelector::CShareSelector(QWidget* roomWindow)
    : QWidget(roomWindow), ui(new Ui::shareSelector), m_room(dynamic_cast<IRoomPageHost*>(roomWindow))
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    ui->toolButton_sharewnd->setCursor(Qt::PointingHandCursor);
    ui->toolButton_shareboard->setCursor(Qt::PointingHandCursor);
    connect(ui->toolButton_sharewnd, SIGNAL(clicked(bool)), this, SLOT(showSharedPage(bool)));
    connect(ui->toolButton_shareboard, SIGNAL(clicked(bool)), this, SLOT(showBoardPage(bool)));
}

CShareSelector::~CShareSelector()
{
    // Frees only the form structure; the widgets it points to are children of this widget and go
    // with it.
    delete ui;
}

QToolButton* CShareSelector::shareWindowButton() const
{
    return ui->toolButton_sharewnd;
}

QToolButton* CShareSelector::shareBoardButton() const
{
    return ui->toolButton_shareboard;
}

void CShareSelector::showSharedPage(bool checked)
{
    if (!m_room)
        return;
    hide();
    m_room->shareScreenMode(checked);
}

void CShareSelector::showBoardPage(bool checked)
{
    if (!m_room)
        return;
    hide();
    m_room->createWhiteBoard(checked);
}

void CShareSelector::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    // Takes this widget's rectangle, palette and state, from which the style draws the background
    // and border.
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
