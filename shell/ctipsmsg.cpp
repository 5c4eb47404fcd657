/*
 * Sizes a toast to its text, shows it and hides it when a single-shot timer runs out. showTip()
 * measures the text, has fit_tip_text() break or shorten it, fixes the window to the result and
 * starts the countdown. showPinned() shows a text without a countdown, and while it holds the
 * toast, showTip() does nothing.
 */
#include "shell/ctipsmsg.h"

#include "shell/apputils.h"
#include "ui_ctipsmsg.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOption>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {
constexpr int kMinWidth = 370;
constexpr int kHeight = 52;
constexpr int kPadding = 20;  // each side of the text
constexpr int kMaxLines = 3;

QStringList layout_lines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how many characters the line takes, so it must be set before the
        // line's range is read and before the next line is created.
        line.setLineWidth(width);
        // Trimming drops the blanks left at a break, which would push centred lines off the
        // middle.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

// When the lines are too many, the text is elided to the room of all lines together and laid out
// again, with a quarter of a width less each time, since breaking at words wastes space. At width
// 330 and 3 lines the tries use 990, 908, 826 and so on.
QString fit_tip_text(const QString& text, const QFont& font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (width <= 0 || maxLines < 1 || metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines = layout_lines(text, font, width);
    // Too long even on maxLines lines: give up the middle until it fits.
    for (int room = width * maxLines; lines.size() > maxLines && room > 0; room -= width / 4)
        lines = layout_lines(metrics.elidedText(text, Qt::ElideMiddle, room), font, width);
    return lines.join(QLatin1Char('\n'));
}

// A negative duration becomes 0 here, as the cast to unsigned would turn it into a huge one.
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
    // Leaves before anything changes, so the pinned text stays until showPinned() is called with
    // show false.
    if (m_pinned)
        return;
    m_text = text;
    const int w = QFontMetrics(tipFont()).horizontalAdvance(text);
    // A text 500 wide asks for 540; under a limit of 400 the toast is 400 wide and the text gets
    // 360 of it.
    int width = w > kMinWidth ? w + 2 * kPadding : kMinWidth;
    if (m_widthLimit > 0 && width > m_widthLimit)
        width = std::max(m_widthLimit, 2 * kPadding + 1);
    // A text wider than the toast may be goes on more lines, never past its edges.
    const QString shown = fit_tip_text(text, tipFont(), width - 2 * kPadding, kMaxLines);
    const int lines = shown.count(QLatin1Char('\n')) + 1;
    // Three lines with a spacing of 25 give 3 * 25 + 20 = 95; a single line keeps the fixed 52.
    const int height = lines > 1 ? lines * QFontMetrics(tipFont()).lineSpacing() + kPadding : kHeight;
    ui->tipMsg_lable->setText(shown);
    ui->tipMsg_lable->setFixedSize(width, height);
    setMinimumSize(width, height);
    setMaximumSize(width, height);
    setFixedSize(width, height);
    ui->tipMsg_lable->setAlignment(Qt::AlignCenter);
    // A given duration also becomes the default for later calls; 0 uses the one last set.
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
    // A countdown left from showTip() would otherwise hide the pinned toast.
    m_timer->stop();
    m_pinned = show;
    if (show) {
        // Qualified because the parameter show hides the method of that name.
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
    // text() is empty once the toast has timed out.
    m_text.clear();
    hide();
}

void CTipsMsg::paintEvent(QPaintEvent*)
{
    // The window background is translucent, so the style has to draw the toast's own background
    // here.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
