#include "modules/cuserpageui.h"

#include "modules/cuseritem.h"
#include "modules/cuserspage.h"
#include "modules/iroompagehost.h"
#include "shell/apputils.h"
#include "ui_userpage.h"
#include "webclient/jsonfile.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QListWidgetItem>
#include <QMenu>
#include <QPixmap>

CUserPageUi::CUserPageUi(QWidget* parent) : QWidget(parent), ui(new Ui::userpage)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(get_string_var("orv3.meeting.user"));
    setStyleSheet(read_qss_file("custom/qss/userpage.qss"));

    ui->pushButton_muteall->hide();
    ui->pushButton_unmuteall->hide();
    ui->pushButton_putdown->hide();
    ui->toolButton_more->setPopupMode(QToolButton::InstantPopup);
    ui->listWidget->setMouseTracking(true);

    connect(ui->pushButton_muteall, SIGNAL(clicked()), this, SLOT(slot_muteall()));
    connect(ui->pushButton_unmuteall, SIGNAL(clicked()), this, SLOT(slot_muteall()));
    connect(ui->pushButton_forbidden_cams, SIGNAL(clicked()), this, SLOT(slot_forbiddenCams()));
    connect(ui->pushButton_unforbidden_cams, SIGNAL(clicked()), this, SLOT(slot_forbiddenCams()));
    connect(ui->pushButton_handup, SIGNAL(clicked()), this, SLOT(slot_handup()));
    connect(ui->pushButton_putdown, SIGNAL(clicked()), this, SLOT(slot_putdown()));
    connect(ui->toolButton_more, SIGNAL(clicked()), this, SLOT(slot_more()));
    connect(ui->pushButton_search_user, SIGNAL(clicked()), this, SLOT(slot_searchUser()));
    connect(ui->pushButton_search_user2, SIGNAL(clicked()), this, SLOT(slot_searchUser()));
    connect(ui->pushButton_quitSearch, SIGNAL(clicked()), this, SLOT(slot_quitSearch()));
    connect(ui->lineEdit_searchKey, SIGNAL(textChanged(const QString&)), this,
            SLOT(slot_searchKeyChanged(const QString&)));

    ui->pushButton_unforbidden_cams->setText(QString::fromUtf8("取消全员禁用视频"));
    ui->pushButton_forbidden_cams->setText(QString::fromUtf8("全员禁用视频"));
    ui->pushButton_search_user->setText(QString::fromUtf8("搜索"));
    ui->pushButton_search_user2->setText(QString::fromUtf8("搜索"));
    ui->pushButton_quitSearch->setText(QString::fromUtf8("取消"));
    ui->lineEdit_searchKey->setPlaceholderText(QString::fromUtf8("请输入想要搜索的名字"));
    ui->widget_search->hide();
    hide();

    m_moreMenu = new QMenu(this);
    m_combineAction = addMenuAction("combin", QString());
    updateCombineAction();
    m_putdownAllAction = addMenuAction("putdownAll", QString::fromUtf8("放下所有手"));
    connect(m_combineAction, SIGNAL(triggered(bool)), this, SLOT(slots_combinwnd(bool)));
    connect(m_putdownAllAction, SIGNAL(triggered(bool)), this, SLOT(slot_putdwonAll()));
}

CUserPageUi::~CUserPageUi()
{
    delete ui;
}

QAction* CUserPageUi::addMenuAction(const QString& name, const QString& text)
{
    auto* action = new QAction(text, m_moreMenu);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setToolTip(text);
    m_moreMenu->addAction(action);
    return action;
}

void CUserPageUi::updateCombineAction()
{
    const QString text = get_string_var(m_docked ? "orv3.meeting.split_window" : "orv3.meeting.merge_window");
    m_combineAction->setText(text);
    m_combineAction->setToolTip(text);
    m_combineAction->setChecked(m_docked);
}

void CUserPageUi::setRoomWindow(IRoomPageHost* room)
{
    if (room)
        m_room = room;
}

bool CUserPageUi::hostView() const
{
    return m_room && m_room->isHost();
}

QString CUserPageUi::selfId() const
{
    return m_room ? m_room->getSelfUserId() : QString();
}

void CUserPageUi::setTitleBarVisible(bool visible)
{
    if (visible) {
        ui->widget_tip->show();
        ui->pushButton_search_user->hide();
    } else {
        ui->widget_tip->hide();
    }
}

void CUserPageUi::setTitle(const QString& text)
{
    setWindowTitle(text);
    ui->label_userNumber->setText(text);
}

QString CUserPageUi::title() const
{
    return ui->label_userNumber->text();
}

QString CUserPageUi::searchText() const
{
    return ui->lineEdit_searchKey->text();
}

void CUserPageUi::setSearchText(const QString& text)
{
    ui->lineEdit_searchKey->setText(text);
}

bool CUserPageUi::isSearchVisible() const
{
    return !ui->widget_search->isHidden();
}

void CUserPageUi::setSearchVisible(bool visible)
{
    ui->widget_search->setVisible(visible);
}

void CUserPageUi::setCombineActionVisible(bool visible)
{
    m_combineAction->setVisible(visible);
}

// ---- rows ----

int CUserPageUi::count() const
{
    return ui->listWidget->count();
}

CUserItem* CUserPageUi::itemAt(int row) const
{
    QListWidgetItem* item = ui->listWidget->item(row);
    return item ? qobject_cast<CUserItem*>(ui->listWidget->itemWidget(item)) : nullptr;
}

CUserItem* CUserPageUi::getUserItem(const QString& uid) const
{
    for (int i = 0; i < count(); ++i)
        if (CUserItem* row = itemAt(i))
            if (row->userId() == uid)
                return row;
    return nullptr;
}

QStringList CUserPageUi::userIds() const
{
    QStringList ids;
    for (int i = 0; i < count(); ++i)
        if (CUserItem* row = itemAt(i))
            ids << row->userId();
    return ids;
}

CUserItem* CUserPageUi::addUserItem(UserItemInfo info)
{
    auto* row = new CUserItem(info.user, ui->listWidget);
    row->setMaster(info.isMaster);
    row->setSelf(info.isSelf);
    row->updateDisplayName();
    row->setFlagStyle(info.flagStyle);

    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(0, 42));
    if (info.index < 0) {
        if (info.isSelf)
            ui->listWidget->insertItem(0, item);
        else if (info.isMaster)
            ui->listWidget->insertItem(1, item);
        else
            ui->listWidget->addItem(item);
    } else {
        ui->listWidget->insertItem(info.index, item);
        qDebug() << "is master:" << info.isMaster << "isself :" << info.isSelf << "user name"
                 << QString::fromUtf8(info.user.userName.c_str()) << "index:" << info.index;
    }
    ui->listWidget->setItemWidget(item, row);
    ui->listWidget->setCurrentItem(item);

    connect(row, SIGNAL(sig_renameUser(QString&)), this, SLOT(slot_rename(QString&)));
    connect(row, SIGNAL(sig_listItemEntered(CUserItem*)), this, SLOT(slot_enterListItem(CUserItem*)));
    connect(row, SIGNAL(sig_putdownUser(QString&)), this, SLOT(slot_putdownOther(QString&)));
    connect(row, SIGNAL(sig_userItemMenu(QString&)), this, SLOT(slot_userItemMenu(QString&)));

    if (hand_state_of(info.user.userData) == HandState::Raised)
        row->setHandRaised(true);
    if (isSearchVisible())
        item->setHidden(!row->nameText().contains(searchText(), Qt::CaseSensitive));
    return row;
}

void CUserPageUi::dropRow(int row)
{
    QListWidgetItem* item = ui->listWidget->item(row);
    if (!item)
        return;
    QWidget* widget = ui->listWidget->itemWidget(item);
    if (widget)
        widget->disconnect();
    delete ui->listWidget->takeItem(row);
    delete widget;
}

void CUserPageUi::removeUserItem(const kovi::orv::User& user)
{
    const QString uid = QString::fromUtf8(user.userId.data(), int(user.userId.size()));
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row && row->userId() == uid) {
            dropRow(i);
            return;
        }
    }
}

void CUserPageUi::clearUserItems()
{
    while (count() > 0)
        dropRow(count() - 1);
}

// ---- order ----

void CUserPageUi::moveUserItem(int from, int to)
{
    if (from == to)
        return;
    CUserItem* row = itemAt(from);
    if (!row)
        return;
    if (row->isSelf())
        to = 0;
    else if (row->isMaster())
        to = 1;
    if (from == to)
        return;
    UserItemInfo info;
    info.user = row->user();
    info.isSelf = row->isSelf();
    info.isMaster = row->isMaster();
    info.flagStyle = row->flagStyle();
    info.index = to;
    const bool raised = row->isHandRaised();
    const bool camera = row->isCameraOn();
    const bool microphone = row->isMicrophoneOn();
    dropRow(from);
    CUserItem* moved = addUserItem(info);
    moved->setHandRaised(raised);
    moved->setCameraOn(camera);
    moved->setMicrophoneOn(microphone);
}

void CUserPageUi::updateHandup(const QString& uid, bool raised)
{
    int target = hostView() ? 1 : 2;
    int from = 0;
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (!row)
            continue;
        if (row->userId() == uid) {
            from = i;
            row->setHandRaised(raised);
            if (row->isSelf())
                break;
            continue;
        }
        if (row->isSelf() || row->isMaster())
            continue;
        if (raised ? (row->isHandRaised() && row->isCameraOn()) : (row->isHandRaised() || row->isCameraOn()))
            ++target;
    }
    if (uid == selfId())
        target = 0;
    moveUserItem(from, target);
}

void CUserPageUi::updataCamera(const QString& uid, bool ison)
{
    int target = 2;
    if (uid == selfId())
        target = 0;
    else if ((m_room && m_room->isMaster(uid)) || hostView())
        target = 1;
    CUserItem* own = getUserItem(uid);
    const bool raised = own && own->isHandRaised();
    int from = -1;
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (!row)
            continue;
        if (row->userId() == uid) {
            row->setCameraOn(ison);
            from = i;
            if (row->isMaster() || row->isSelf())
                break;
            continue;
        }
        if (row->isSelf() || row->isMaster())
            continue;
        if (raised ? (row->isHandRaised() && row->isCameraOn()) : (row->isHandRaised() || row->isCameraOn()))
            ++target;
    }
    moveUserItem(from, target);
}

void CUserPageUi::updateItemStatus(const QString& masterId)
{
    int target = 0;
    if (masterId != selfId() && m_room && m_room->isMaster(masterId))
        target = 1;
    int from = 0;
    QString previousId;
    bool previousCamera = false;
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (!row)
            continue;
        if (row->isMaster() && !row->isSelf() && row->userId() != masterId) {
            previousId = row->userId();
            previousCamera = row->isCameraOn();
        }
        if (row->userId() == masterId) {
            row->setMaster(true);
            if (row->isSelf()) {
                row->setHandRaised(false);
                emit sig_putdown();
            }
            from = i;
        } else {
            row->setMaster(false);
        }
        row->updateDisplayName();
    }
    moveUserItem(from, target);
    if (!previousId.isEmpty())
        updataCamera(previousId, previousCamera);
}

void CUserPageUi::resortRaisedHands()
{
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row && row->isHandRaised())
            updateHandup(row->userId(), true);
    }
}

// ---- marks and icons ----

void CUserPageUi::updateMicphone(const QString& uid, bool ison)
{
    CUserItem* row = getUserItem(uid);
    if (!row)
        return;
    row->setMicrophoneOn(ison);
    setAudioIcon(row, app_dir_path() +
                          (ison ? "custom/images/bt_audio_open.png" : "custom/images/bt_audio_close.png"));
}

void CUserPageUi::updateAllMicphone(bool ison, bool ismaster)
{
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row && row->userId() != m_hostId)
            row->setMicrophoneOn(ison);
    }
    ui->pushButton_muteall->setVisible(ismaster && ison);
    ui->pushButton_unmuteall->setVisible(ismaster && !ison);
}

void CUserPageUi::updateForbiddenState(bool forbiddend, bool ismaster)
{
    ui->pushButton_forbidden_cams->setVisible(ismaster && !forbiddend);
    ui->pushButton_unforbidden_cams->setVisible(ismaster && forbiddend);
}

void CUserPageUi::updateLocalVideoStatus(bool ishow)
{
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row && row->isSelf())
            row->setVideoIconVisible(ishow);
    }
}

void CUserPageUi::updateUserName(const kovi::orv::User& user)
{
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row && row->user().userId == user.userId) {
            row->setUser(user);
            row->updateDisplayName();
        }
    }
}

QString CUserPageUi::getUserItemFlagBkgroud()
{
    return "QLabel{background-color:" + next_avatar_color() + ";}";
}

CUserItem* CUserPageUi::updateUserAudioLeve(const QString& uid, int value)
{
    static const char* const icons[] = {"custom/images/audio/a0.png", "custom/images/audio/a1.png",
                                        "custom/images/audio/a2.png", "custom/images/audio/a3.png",
                                        "custom/images/audio/a4.png"};
    if (value >= 0 && value <= 9) {
        for (int i = 0; i < count(); ++i) {
            CUserItem* row = itemAt(i);
            if (row && row->userId() == uid)
                setAudioIcon(row, app_dir_path() + icons[value / 2]);
        }
    }
    return itemAt(count() - 1);
}

void CUserPageUi::setAudioIcon(CUserItem* item, const QString& iconname)
{
    if (item)
        item->setAudioPixmap(QPixmap(iconname));
}

// ---- the user's actions ----

void CUserPageUi::slots_combinwnd(bool checked)
{
    emit sig_combineToMainWnd(checked);
}

void CUserPageUi::slot_muteall()
{
    emit sig_muteAllclicked();
}

void CUserPageUi::slot_forbiddenCams()
{
    emit sig_forbiddenCams();
}

void CUserPageUi::slot_handup()
{
    if (hostView())
        return;
    updateHandup(selfId(), true);
    ui->pushButton_putdown->show();
    ui->pushButton_handup->hide();
    emit sig_handup();
}

void CUserPageUi::slot_putdown()
{
    if (hostView())
        return;
    updateHandup(selfId(), false);
    ui->pushButton_handup->show();
    ui->pushButton_putdown->hide();
    emit sig_putdown();
}

void CUserPageUi::slot_rename(QString& uid)
{
    emit sig_renameUser(uid);
}

void CUserPageUi::slot_userItemMenu(QString& uid)
{
    if (m_room)
        m_room->slot_userItemMenu(uid);
}

void CUserPageUi::slot_enterListItem(CUserItem* item)
{
    if (!item || !m_room)
        return;
    if (m_room->isHost())
        item->showHoverButtons(true, true);
    else if (item->isSelf())
        item->showHoverButtons(true, false);
}

void CUserPageUi::slot_putdwonAll()
{
    emit sig_putdownAll();
}

void CUserPageUi::slot_putdownOther(QString& uid)
{
    emit sig_putdownOther(uid);
}

void CUserPageUi::slot_searchUser()
{
    ui->widget_search->show();
}

void CUserPageUi::slot_quitSearch()
{
    ui->widget_search->hide();
    ui->lineEdit_searchKey->clear();
    slot_searchKeyChanged(QString());
}

void CUserPageUi::slot_searchKeyChanged(const QString& text)
{
    for (int i = 0; i < count(); ++i) {
        CUserItem* row = itemAt(i);
        if (row)
            ui->listWidget->item(i)->setHidden(!row->nameText().contains(text, Qt::CaseSensitive));
    }
}

void CUserPageUi::slot_more()
{
    updateCombineAction();
    m_combineAction->setVisible(!(m_room && m_room->isFullScreen()));
    m_putdownAllAction->setVisible(hostView());
    m_moreMenu->exec(QCursor::pos());
}

// ---- widget events ----

void CUserPageUi::closeEvent(QCloseEvent* event)
{
    emit sig_close_userpage();
    qDebug() << "close";
    QWidget::closeEvent(event);
}

void CUserPageUi::showEvent(QShowEvent* event)
{
    const bool hideMore = m_room && !m_room->isHost() && m_room->isShareScreenMode();
    ui->toolButton_more->setVisible(!hideMore);
    QWidget::showEvent(event);
}
