/*
 * One row of the user list: the name with its marks, the microphone, camera and raised-hand icons,
 * and buttons that appear on hover. Name, role and width feed one label, so updateDisplayName
 * builds the full text and showName fits it again after each resize. The row carries out no user
 * action itself: its buttons emit signals with the user's id, and entering it only reports the
 * row, so a receiver must call showHoverButtons.
 */
#include "modules/cuseritem.h"

#include "shell/apputils.h"
#include "ui_useritem.h"

#include <QDebug>
#include <QEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QPixmapCache>
#include <QPushButton>

QString user_row_text(const std::string& userName, bool self, bool master)
{
    QString text = QString::fromUtf8(userName.data(), int(userName.size()));
    if (self)
        text += "(" + get_string_var("orv3.meeting.me");
    if (master)
        text += (self ? QString(",") : QString(" (")) + get_string_var("orv3.meeting.host");
    if (self || master)
        text += ")";
    return text;
}

QPixmap row_pixmap(const QString& path)
{
    // Decoded once for each version of the file; a file that is gone gives nothing.
    const QFileInfo file(path);
    if (!file.exists())
        return QPixmap();
    // The time of the last change is part of the key, so a replaced file misses the old cache
    // entry and is loaded afresh.
    const QString key = path + '@' + QString::number(file.lastModified().toMSecsSinceEpoch());
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap.load(path);
        // A failed load is not cached, so the next call tries the file again.
        if (!pixmap.isNull())
            QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

CUserItem::CUserItem(kovi::orv::User user, QWidget* parent)
    : QWidget(parent), ui(new Ui::useritem), m_user(std::move(user))
{
    ui->setupUi(this);
    m_putdownButton = createHoverButton("btn_useritem_putdown", QString::fromUtf8("放下手"), SLOT(slot_putdownUser()));
    m_renameButton = createHoverButton("btn_useritem_chnageName", get_string_var("orv3.meeting.menu.other_rename"),
                                       SLOT(slot_renameUser()));
    m_moreButton = createHoverButton("btn_useritem_more", QString(), SLOT(slot_more()));
    // Both icons start as off through the setters, which need the form's labels and so must come
    // after setupUi.
    setMicrophoneOn(false);
    setCameraOn(false);
    ui->stackedWidget->setCurrentIndex(0);
    const QPixmap hand = row_pixmap(app_dir_path() + "custom/images/handup.png");
    if (!hand.isNull())
        ui->label_handup->setPixmap(hand);
    ui->label_handup->hide();
    setAttribute(Qt::WA_TranslucentBackground);
}

CUserItem::~CUserItem()
{
    delete ui;
}

QPushButton* CUserItem::createHoverButton(const char* name, const QString& text, const char* slot)
{
    // The button is a child of the row, which deletes it, and stays hidden until showHoverButtons
    // places it. It is in no layout, so its geometry must be set by hand.
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->hide();
    connect(button, SIGNAL(clicked(bool)), this, slot);
    return button;
}

QString CUserItem::userId() const
{
    return QString::fromUtf8(m_user.userId.data(), int(m_user.userId.size()));
}

void CUserItem::updateDisplayName()
{
    ui->label_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui->label_Flag->setAlignment(Qt::AlignCenter);
    const QString name = QString::fromUtf8(m_user.userName.data(), int(m_user.userName.size()));
    // The full text is kept apart from the label, because the label may show a shortened one;
    // nameText() returns this.
    m_nameText = user_row_text(m_user.userName, m_isSelf, m_isMaster);
    showName();
    // The first character alone, a pair of surrogates included.
    const int letter = !name.isEmpty() && name.at(0).isHighSurrogate() ? 2 : 1;
    ui->label_Flag->setText(name.left(letter));
}

void CUserItem::setFlagStyle(const QString& style)
{
    m_flagStyle = style;
    ui->label_Flag->setStyleSheet(style);
}

QString CUserItem::nameText() const
{
    return m_nameText;
}

void CUserItem::showName()
{
    // A long name gives way to "…" before its marks; the marks stay whole.
    const QString name = QString::fromUtf8(m_user.userName.data(), int(m_user.userName.size()));
    // The last argument is the length of the marks: "Ann(me)" has 7 characters and the name 3, so
    // the final 4 are kept.
    set_elided_text(ui->label_name, m_nameText, m_nameText.size() - name.size());
}

void CUserItem::setMicrophoneOn(bool on)
{
    const QString path =
        app_dir_path() + (on ? "custom/images/bt_audio_open.png" : "custom/images/bt_audio_close.png");
    const QPixmap pixmap = row_pixmap(path);
    if (!pixmap.isNull()) {
        qDebug() << "setMicorphoneStat uid=" << userId() << ",icon=" << path;
        ui->label_audio->setPixmap(pixmap);
    }
    // The state is stored even when the icon file is missing; the label then keeps its former
    // picture.
    m_microphoneOn = on;
}

void CUserItem::setCameraOn(bool on)
{
    const QPixmap pixmap = row_pixmap(app_dir_path() +
                                      (on ? "custom/images/bt_video_open.png" : "custom/images/bt_video_close.png"));
    if (!pixmap.isNull())
        ui->label_video->setPixmap(pixmap);
    m_cameraOn = on;
}

void CUserItem::setAudioPixmap(const QPixmap& pixmap)
{
    // Changes only the picture, not m_microphoneOn, and lasts until setMicrophoneOn next finds its
    // icon.
    ui->label_audio->setPixmap(pixmap);
}

void CUserItem::setHandRaised(bool raised)
{
    ui->label_handup->setVisible(raised);
}

bool CUserItem::isHandRaised() const
{
    // isHidden asks for the label's own flag. isVisible would also be false while the row or a
    // parent of it is not shown, and a raised hand would be missed.
    return !ui->label_handup->isHidden();
}

void CUserItem::setVideoIconVisible(bool visible)
{
    ui->label_video->setVisible(visible);
}

void CUserItem::showHoverButtons(bool show, bool hostView)
{
    if (!show) {
        m_renameButton->hide();
        m_moreButton->hide();
        m_putdownButton->hide();
        return;
    }
    // The buttons are placed from the right edge at the current width: at 300, rename starts at
    // 215, more at 265 and put-down at 165, with gaps of 10 between them.
    const int w = width();
    m_renameButton->setGeometry(w - 85, 5, 40, 30);
    m_renameButton->show();
    m_moreButton->setGeometry(w - 35, 9, 26, 22);
    m_moreButton->show();
    // Put-down is offered only in the host's view, for someone else's row and while the hand is
    // up; otherwise it is hidden, as it may still be showing from an earlier call.
    if (hostView && !m_isSelf && isHandRaised()) {
        m_putdownButton->setGeometry(w - 135, 5, 40, 30);
        m_putdownButton->show();
    } else {
        m_putdownButton->hide();
    }
}

void CUserItem::slot_renameUser()
{
    QString id = userId();
    emit sig_renameUser(id);
}

void CUserItem::slot_putdownUser()
{
    QString id = userId();
    emit sig_putdownUser(id);
}

void CUserItem::slot_more()
{
    QString id = userId();
    emit sig_userItemMenu(id);
}

bool CUserItem::event(QEvent* event)
{
    // Entering is only reported, since the row does not know whether the host is looking, which
    // showHoverButtons needs. Leaving needs no such knowledge and is handled here. Each event
    // still goes on to QWidget.
    if (event->type() == QEvent::Enter)
        emit sig_listItemEntered(this);
    else if (event->type() == QEvent::Leave)
        showHoverButtons(false, false);
    else if (event->type() == QEvent::Resize)
        showName();
    return QWidget::event(event);
}
