/*
 * Fills a small frameless notice with a title and a shortened message, and hides it by timer or
 * close button. showMessage sets both labels and restarts the timer, but showing the widget is
 * left to the caller. updatePosition places it inside its parent, and a click on the text becomes
 * a signal.
 */
#include "modules/cchatbubble.h"

#include "shell/apputils.h"
#include "ui_chatBubbleDlg.h"

#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QPainter>
#include <QStyleOption>
#include <QTimerEvent>

CChatBubble::CChatBubble(QWidget* parent) : QWidget(parent), ui(new Ui::chatBubbleDlg)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setStyleSheet(read_qss_file("custom/qss/chatbubble.qss"));
    ui->btn_close_bubble_dlg->setIcon(QIcon(app_dir_path() + "custom/images/clos_dlg.png"));
    connect(ui->btn_close_bubble_dlg, SIGNAL(clicked(bool)), this, SLOT(slot_click_closebtn()));
    ui->label_bubble_msg->installEventFilter(this);
    // Names and messages are typed by users; plain format keeps markup in them from being
    // rendered.
    ui->label_bubble_msg->setTextFormat(Qt::PlainText);
    ui->chat_bubble_tip->setTextFormat(Qt::PlainText);
    hide();
}

CChatBubble::~CChatBubble()
{
    delete ui;
}

void CChatBubble::slot_click_closebtn()
{
    hide();
}

QString CChatBubble::title() const
{
    return ui->chat_bubble_tip->text();
}

QString CChatBubble::messageText() const
{
    return ui->label_bubble_msg->text();
}

void CChatBubble::showMessage(const QString& sender, const QString& receiver, const QString& text, bool isPublic)
{
    // A bold title of 20 pt, made smaller as far as needed to fit its row: at 20 pt
    // the line is taller than the title label and would be cut off.
    QFont font = ui->chat_bubble_tip->font();
    font.setBold(true);
    int points = 20;
    font.setPointSize(points);
    // Stops at 6 points even if the line is still too tall.
    while (points > 6 && QFontMetrics(font).height() > ui->chat_bubble_tip->height())
        font.setPointSize(--points);
    ui->chat_bubble_tip->setFont(font);
    QString title = sender + QString::fromUtf8("对") + receiver + QString::fromUtf8("说：");
    if (!isPublic)
        title += QString::fromUtf8("(私聊)");
    ui->chat_bubble_tip->setText(title);
    // A text of 39 characters stays whole; one of 40 becomes its first 38 and three dots.
    ui->label_bubble_msg->setText(text.size() >= 40 ? text.left(38) + "..." : text);
    // The old timer is stopped so that the new message gets its full time.
    if (m_hideTimer)
        killTimer(m_hideTimer);
    m_hideTimer = startTimer(kHideMs, Qt::CoarseTimer);
}

bool CChatBubble::updatePosition(int bottomOffset)
{
    if (isHidden() || !parentWidget())
        return false;
    // In an 800 by 600 parent with an offset of 50, the top left corner goes to (400, 490).
    move(parentWidget()->width() / 2, parentWidget()->height() - 60 - bottomOffset);
    return true;
}

void CChatBubble::paintEvent(QPaintEvent*)
{
    // Without this a QWidget subclass would not draw its style sheet background.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void CChatBubble::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_hideTimer)
        return;
    // The timer would repeat, so its first shot ends it; 0 means none is running.
    killTimer(m_hideTimer);
    m_hideTimer = 0;
    hide();
}

bool CChatBubble::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->label_bubble_msg && event->type() == QEvent::MouseButtonRelease)
        emit sig_clcik_bubbleMsg();
    return QWidget::eventFilter(watched, event);
}
