#include "shell/ctipsmsg.h"

#include "shell/apputils.h"
#include "ui_ctipsmsg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>
#include <QTimer>

namespace {
constexpr int kMinWidth = 370;
}

CTipsMsg::CTipsMsg(QWidget* parent, int durationMs)
    : QWidget(parent), ui(new Ui::tipMsg), m_timer(new QTimer(this)),
      m_duration(durationMs > 0 ? static_cast<unsigned>(durationMs) : 0)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    m_timer->setSingleShot(true);
    connect(m_timer, SIGNAL(timeout()), this, SLOT(slot_close_wnd()));
    hide();
}

CTipsMsg::~CTipsMsg()
{
    delete ui;
}

QLabel* CTipsMsg::label() const
{
    return ui->tipMsg_lable;
}

QFont CTipsMsg::tipFont()
{
    QFont font(ui_font_family(), 16);
    font.setBold(true);
    return font;
}

void CTipsMsg::showTip(const QString& text, unsigned durationMs)
{
    if (m_pinned)
        return;
    m_text = text;
    const int w = QFontMetrics(tipFont()).horizontalAdvance(text);
    ui->tipMsg_lable->setText(text);
    const int width = w > kMinWidth ? w + 40 : kMinWidth;
    ui->tipMsg_lable->setFixedWidth(width);
    setMinimumWidth(width);
    setMaximumWidth(width);
    setFixedWidth(width);
    ui->tipMsg_lable->setAlignment(Qt::AlignCenter);
    if (durationMs > 0)
        m_duration = durationMs;
    show();
    activateWindow();
    raise();
    m_timer->stop();
    m_timer->start(static_cast<int>(m_duration));
}

void CTipsMsg::showPinned(const QString& text, bool show)
{
    m_text = text;
    ui->tipMsg_lable->setText(text);
    ui->tipMsg_lable->setAlignment(Qt::AlignCenter);
    m_timer->stop();
    m_pinned = show;
    if (show) {
        QWidget::show();
        activateWindow();
        raise();
    } else {
        hide();
    }
}

void CTipsMsg::slot_close_wnd()
{
    m_timer->stop();
    m_text.clear();
    hide();
}

void CTipsMsg::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
