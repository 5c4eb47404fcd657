/*
 * Draws one row of the message list, either a text bubble or a header line. A message row measures
 * its bubble once, in the constructor; placing the children waits for painting. Each row filters
 * its own events, and a paint event runs layoutRow(), which fills the background and then lays out
 * the header or the content. Because this happens inside painting, both layouts compare geometry
 * first and leave unchanged children alone.
 */
#include "modules/chatmsgitem.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>

namespace {

// Rounds an odd width up, so 421 becomes 422 and 420 stays.
int even(int w)
{
    return w % 2 ? w + 1 : w;
}

// Both places are filled in one pass, so a "%2" inside the text stays as it is. The text goes in
// as markup: callers escape names first.
QString coloured(const QString& text, const char* colour)
{
    return QStringLiteral("<font color=\"%2\">%1</font>").arg(text, QLatin1String(colour));
}

}  // namespace

QFont ChatMsgItem::messageFont()
{
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPointSize(9);
    return font;
}

// m_panel keeps this parent for measuring, even if the row is later given another one.
ChatMsgItem::ChatMsgItem(QWidget* parent, const QString& text, int kind)
    : QWidget(parent), m_text(text), m_kind(kind), m_panel(parent)
{
    m_bubble = new QPlainTextEdit(this);
    m_bubble->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    installEventFilter(this);
    // Needs m_bubble to exist already, since it sets the bubble's font.
    computeBubbleSize();
    m_bubble->setContextMenuPolicy(Qt::NoContextMenu);
    m_bubble->setReadOnly(true);
    setStyleSheet("background-color:rgb(245,245,245)");
}

ChatMsgItem::ChatMsgItem(QWidget* parent, const QString& nameA, const QString& nameB, bool isPublic, int kind)
    : QWidget(parent), m_kind(kind), m_panel(parent), m_header(true), m_public(isPublic), m_nameA(nameA),
      m_nameB(nameB)
{
    m_headerLabel = new QLabel(this);
    installEventFilter(this);
    m_headerLabel->setContextMenuPolicy(Qt::NoContextMenu);
    m_headerLabel->setTextFormat(Qt::RichText);
}

// The text is measured as one line, then the number of wrapped lines is estimated. A panel of 430
// gives w 420 and maxW 280: a text 100 wide gets 110 x 33, while one 600 wide with a line spacing
// of 16 gets 600 / 280 + 1 = 3 lines, so 280 x 72. The panel must be wider than 10, as maxW is a
// divisor.
QSize ChatMsgItem::bubbleSizeFor(const QString& text, int panelWidth)
{
    const int w = even(panelWidth - 10);
    const QFontMetrics fm(messageFont());
    const int tw = fm.horizontalAdvance(text);
    const int lh = fm.lineSpacing();
    const int maxW = w * 2 / 3;
    if (tw + 10 < maxW)
        return QSize(tw + 10, 33);
    return QSize(maxW, (lh + 3) * (tw / maxW + 1) + 15);
}

void ChatMsgItem::computeBubbleSize()
{
    m_bubble->setFont(messageFont());
    // Turns line breaks and runs of blanks into single spaces, which the one-line measurement
    // relies on; text() returns this form.
    m_text = m_text.simplified();
    m_bubbleSize = bubbleSizeFor(m_text, m_panel ? m_panel->width() : 430);
}

QString ChatMsgItem::headerText() const
{
    QString text = m_nameA + QString::fromUtf8("对") + m_nameB + QString::fromUtf8("说:");
    if (!m_public)
        text += QString::fromUtf8("(私聊)");
    return text;
}

void ChatMsgItem::layoutRow()
{
    paintBackground();
    if (m_header)
        layoutHeader();
    else
        layoutContent();
}

void ChatMsgItem::paintBackground()
{
    // Outside a paint event the painter cannot begin; only the layout then counts.
    if (!testAttribute(Qt::WA_WState_InPaintEvent))
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::HighQualityAntialiasing);
    painter.setPen(QColor(245, 245, 245));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawRect(rect());
}

void ChatMsgItem::layoutContent()
{
    const int w = even(width());
    const int bw = m_bubbleSize.width();
    const int bh = m_bubbleSize.height();
    const bool own = m_kind == OwnMessage;
    // In a row 400 wide, an own bubble of 110 starts at 270 and is 120 wide, which leaves 10
    // pixels at the right.
    const QRect r = own ? QRect(w - bw - 20, 0, bw + 10, bh) : QRect(5, 0, bw + 10, bh);
    const QString style = own ? QStringLiteral("background-color:rgb(40,140,250);color:white;border:0px;"
                                               "border-radius:10px;padding-top:5px;padding-right:0px;padding-left:5px")
                              : QStringLiteral("background-color:rgb(230,230,230);border:0px;border-radius:10px;"
                                               "padding-top:5px;padding-right:5px;padding-left:5px");
    // Every paint lays the row out: a style sheet is parsed again only when it changes.
    if (m_bubble->styleSheet() != style)
        m_bubble->setStyleSheet(style);
    // Setting the text on every paint would ask for another paint each time. The text never
    // changes after construction, so a new geometry is the only occasion to set it.
    if (r != m_bubble->geometry()) {
        m_bubble->setGeometry(r);
        m_bubble->setPlainText(m_text);
    }
    if (m_failedMark)
        m_failedMark->move(r.left() - m_failedMark->width() - 4, (r.height() - m_failedMark->height()) / 2);
    // Sent on every layout, changed or not; the extra 10 is the gap below the bubble.
    emit sendItemSize(width(), r.height() + 10);
}

void ChatMsgItem::layoutHeader()
{
    const int w = even(width());
    const int n = QFontMetrics(m_headerLabel->font()).horizontalAdvance(headerText()) + 20;
    // An own header runs 12 pixels past the row's edge, using up part of the 20 spare ones: with w
    // 400 and a text of 100, the label starts at 292 and the text ends near 392.
    const QRect r = m_kind == OwnMessage ? QRect(w - n + 12, 0, n, 20) : QRect(5, 0, n + 20, 20);
    if (r == m_headerLabel->geometry())
        return;
    m_headerLabel->setGeometry(r);
    m_headerLabel->setStyleSheet("background-color:rgb(245,245,245);color:white;border:0px;");
    const bool own = m_kind == OwnMessage;
    // Names are the participants' own texts: shown as they are, never as markup.
    QString html = coloured(m_nameA.toHtmlEscaped(), own ? "#B4B4B4" : "#3CA0F0");
    html += coloured(QString::fromUtf8("对"), "#B4B4B4");
    html += coloured(m_nameB.toHtmlEscaped(), own ? "#3CA0F0" : "#B4B4B4");
    html += coloured(QString::fromUtf8("说:"), "#B4B4B4");
    if (!m_public)
        html += coloured(QString::fromUtf8("(私聊)"), "#E68C32");
    m_headerLabel->setText(html);
}

void ChatMsgItem::setSendFailed(bool failed)
{
    // The mark's existence is the failed state, so a repeated call must not create a second label.
    // Header rows have no bubble to put it beside.
    if (failed == isSendFailed() || m_header)
        return;
    if (!failed) {
        delete m_failedMark;
        m_failedMark = nullptr;
        return;
    }
    m_failedMark = new QLabel(QStringLiteral("!"), this);
    m_failedMark->setObjectName("label_send_failed");
    m_failedMark->setTextFormat(Qt::PlainText);
    m_failedMark->setAlignment(Qt::AlignCenter);
    m_failedMark->setFixedSize(16, 16);
    m_failedMark->setToolTip(QString::fromUtf8("发送失败"));
    m_failedMark->setStyleSheet("background-color:rgb(230,60,60);color:white;border-radius:8px;font-weight:bold;");
    // A child created after its parent was shown stays hidden until it is shown itself.
    m_failedMark->show();
    layoutContent();
}

bool ChatMsgItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::Paint)
        layoutRow();
    // The base returns false, so the paint event still reaches the widget after the layout.
    return QWidget::eventFilter(watched, event);
}

void ChatMsgItem::resizeEvent(QResizeEvent*) {}
