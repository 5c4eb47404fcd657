/*
 * Renders one invitation as coloured rich text in a label laid over its list row. The constructor
 * adds the row and draws it as inviting; setResult() stores the outcome and draws it again through
 * updateView(), which takes its words from text(). The base item's own text stays empty, and
 * text() here only hides QListWidgetItem::text(), without overriding it.
 */
#include "room/cinviterepitem.h"

#include "shell/apputils.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QTime>

namespace {

QString coloured(const QString& words, const char* colour)
{
    return QStringLiteral("<font color=\"%2\">%1</font>").arg(words, QLatin1String(colour));
}

}  // namespace

QString invite_time_text(const QTime& time)
{
    return ui_locale().toString(time, QStringLiteral("aph:mm:ss"));
}

// Passing list to the base class adds the item at once, so listWidget() is already set when
// updateView() runs.
CInviteRepItem::CInviteRepItem(QListWidget* list, const QString& deviceId, const QString& deviceName)
    : QListWidgetItem(list),
      m_deviceId(deviceId),
      m_deviceName(deviceName),
      m_time(invite_time_text(QTime::currentTime()))
{
    updateView();
}

void CInviteRepItem::setResult(int state, int code, const QString& message)
{
    m_state = state;
    m_errorCode = code;
    m_errorMessage = message.trimmed();
    updateView();
}

QString CInviteRepItem::text() const
{
    // The name comes from the web service: it is shown as written, never as markup.
    QString line = m_time + QString::fromUtf8(":设备:%1:").arg(m_deviceName.toHtmlEscaped());
    // A nonzero code decides before the state: -1 reads as timed out, other codes show the
    // service's message, and code 7 without one shows the number 7.
    if (m_errorCode != 0) {
        line += coloured(QString::fromUtf8("邀请失败"), "#ff0000");
        if (m_errorCode == kTimeoutCode)
            line += QString::fromUtf8("(邀请超时)");
        else if (!m_errorMessage.isEmpty())
            line += "(" + m_errorMessage.toHtmlEscaped() + ")";
        else
            line += QString::fromUtf8("(错误码%1)").arg(m_errorCode);
    } else if (m_state == Succeeded) {
        line += coloured(QString::fromUtf8("邀请成功"), "#00b400");
    } else if (m_state == Inviting) {
        line += coloured(QString::fromUtf8("邀请中..."), "#ff963c");
    }
    return line;
}

void CInviteRepItem::updateView()
{
    QListWidget* list = listWidget();
    if (!list)
        return;
    if (!m_label) {
        m_label = new QLabel(list);
        m_label->setStyleSheet(QStringLiteral("padding-right:5px"));
        m_label->setFixedHeight(24);
        setSizeHint(QSize(list->width() - 10, 24));
        list->setItemWidget(this, m_label);
    }
    const QString line = text();
    m_label->setText(line);
    if (QFontMetrics(QFont(QStringLiteral("Agency FB"), 9)).horizontalAdvance(line) > list->width()) {
        m_label->setWordWrap(true);
        m_label->setFixedHeight(30);
        // The row takes its height from the hint, so it must grow with the label.
        setSizeHint(QSize(list->width() - 10, 30));
    }
}
