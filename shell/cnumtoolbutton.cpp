/*
 * Lays a small label over a tool button and changes it in two ways: setTipNum() also sizes and
 * colours it to suit the text, while setTipText() only swaps the text or hides it. Both keep the
 * text in m_text, which showTip(false) leaves alone, so tipText() still answers after the badge is
 * gone.
 */
#include "shell/cnumtoolbutton.h"

#include "shell/apputils.h"

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

namespace {
constexpr int kEdge = 3;
}

CNumToolButton::CNumToolButton(QWidget* parent) : QToolButton(parent), m_badge(new QLabel(this))
{
    m_badge->setObjectName(QStringLiteral("lab_num_tip"));
    m_badge->setFixedSize(24, 12);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->hide();
}

QFont CNumToolButton::badgeFont()
{
    return QFont(ui_font_family(), 9);
}

void CNumToolButton::setTipNum(QString text)
{
    const int w = QFontMetrics(badgeFont()).horizontalAdvance(text);
    // One measure serves both sides: a text 12 pixels wide gives an 18 by 18 badge.
    m_badge->setFixedSize(w + 6, w + 6);
    switch (text.size()) {
    case 1:
        m_badge->setStyleSheet(QStringLiteral("background-color:red;color:white;border-radius:5px;"));
        break;
    case 2:
        m_badge->setStyleSheet(QStringLiteral("background-color:red;color:white;border-radius:8px;"));
        break;
    case 3:
        m_badge->setStyleSheet(QStringLiteral("background-color:red;color:white;border-radius:12px;"));
        break;
    // The radius grows with the number of characters; an empty text or one over three keeps the
    // previous style.
    default:
        break;
    }
    m_text = text;
    m_badge->setText(text);
    m_badge->show();
}

void CNumToolButton::setTipText(QString text)
{
    if (text.trimmed() == QLatin1String("1")) {
        m_badge->clear();
        m_badge->hide();
    } else {
        m_badge->setText(text);
        m_badge->show();
    }
    m_text = text;
}

void CNumToolButton::showTip(bool show)
{
    if (show) {
        m_badge->show();
    } else {
        m_badge->clear();
        m_badge->hide();
    }
}

void CNumToolButton::resizeEvent(QResizeEvent* event)
{
    // With a 60 pixel button and a 24 pixel badge, the badge lands at x = 60 - 24 - 3 = 33, y = 3.
    m_badge->move(width() - m_badge->width() - kEdge, kEdge);
    QToolButton::resizeEvent(event);
}
