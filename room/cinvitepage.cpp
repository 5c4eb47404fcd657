/*
 * Shows and copies a room's join link and invites outside devices. show() refreshes the link and
 * picks page and size from two settings: whether the meeting code is on and whether devices are
 * barred for this user. Requests leave as signals of HttpSender and replies return through signals
 * of CHttpHandle: types fill the check boxes, one search per checked type fills the table, and
 * checked devices are invited. An open invitation lives in m_invitedLines and m_inviteTimers under
 * one key until an outcome, a timeout or clearing ends it.
 */
#include "room/cinvitepage.h"

#include "room/cinviterepitem.h"
#include "room/qcheckboxex.h"
#include "room/qrbitmap.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "sys/privatefiles.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"

#include "ui_invite_page.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDebug>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QTimerEvent>
#include <QUrl>

namespace {

// Keys of m_invitedLines and values of m_inviteTimers start with this; updateInviteInfo() must be
// given the key with the prefix, or it finds no line.
const char kDeviceKeyPrefix[] = "device-id-";
constexpr int kTipMs = 3000;

}  // namespace

CinvitePage::CinvitePage(const QString& site, const QString& roomId, RoomWindow* room)
    : QWidget(nullptr), ui(new Ui::invite_page), m_site(site), m_roomId(roomId), m_room(room)
{
    ui->setupUi(this);
    setWindowTitle(QString::fromUtf8("邀请他人加入教室"));
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::WindowStaysOnTopHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    connect(ui->pushButton_cp_url, SIGNAL(clicked()), this, SLOT(slot_cp_url()));
    connect(ui->pushButton_cp_invite, SIGNAL(clicked()), this, SLOT(slot_cp_invate()));
    connect(ui->btn_devs_page, SIGNAL(clicked()), this, SLOT(slot_switch_devsPage()));
    connect(ui->btn_qrCode_page, SIGNAL(clicked()), this, SLOT(slot_switch_qrcodePage()));
    connect(ui->btn_result_page, SIGNAL(clicked()), this, SLOT(slot_result_page()));
    connect(ui->btn_clear_result, SIGNAL(clicked()), this, SLOT(slot_clear_result()));
    connect(ui->btn_enquire, SIGNAL(clicked(bool)), this, SLOT(slot_enquire()));
    connect(ui->btn_invite_devices, SIGNAL(clicked(bool)), this, SLOT(slot_invite_devs()));
    connect(ui->checkBox_selAll_devs, SIGNAL(stateChanged(int)), this, SLOT(slot_selall_devs()));
    connect(ui->checkBox_selAll_types, SIGNAL(stateChanged(int)), this, SLOT(slot_selall_types()));

    ui->btn_result_page->hide();
    ui->tableWidget->setColumnCount(2);
    ui->tableWidget->horizontalHeader()->hide();
    ui->tableWidget->verticalHeader()->hide();
    ui->tableWidget->setShowGrid(false);
    ui->tableWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->list_invite_result->setSpacing(0);
    ui->list_invite_result->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hide();

    CHttpHandle* http = CHttpHandle::instance();
    connect(http, SIGNAL(sig_get_enum_data_respond(bool, EnumBitData)), this, SLOT(slot_update_types(bool, EnumBitData)));
    connect(http, SIGNAL(sig_search_devs_respond(bool, OutgoingDevs)), this, SLOT(slot_update_devs(bool, OutgoingDevs)));
    connect(http, SIGNAL(sig_invite_devs_respond(bool, InviteDevRespond)), this,
            SLOT(slot_handle_invite_respond(bool, InviteDevRespond)));

    // Taken while the row is still at its place 3 of the designed layout. Later moves look for
    // this pointer, because the index changes.
    m_copyRow = ui->verticalLayout->itemAt(3);
}

CinvitePage::~CinvitePage()
{
    for (auto it = m_inviteTimers.cbegin(); it != m_inviteTimers.cend(); ++it)
        killTimer(it.key());
    m_inviteTimers.clear();
    m_invitedLines.clear();
    delete ui;
}

QString CinvitePage::qrImagePath()
{
    const std::string folder = orvsys::user_data_folder();
    if (!orvsys::make_private_folder(folder))
        return {};
    return QString::fromStdString(folder) + QStringLiteral("/invite.bmp");
}

QString CinvitePage::joinUrl(const QString& site, const QString& roomId, bool hasPassword, const QString& password)
{
    QString url = site;
    // Only the scheme is raised: a host or path that merely contains "http" stays as it is.
    QUrl parsed(site);
    // QUrl gives the scheme in lower case, so "HTTP" is raised too; a site that does not parse is
    // used as written.
    if (parsed.isValid() && parsed.scheme() == QLatin1String("http")) {
        parsed.setScheme(QStringLiteral("https"));
        url = parsed.toString();
    }
    // Removes every trailing slash, so that a site ending in "host//" and room 42 give
    // "host/j?id=42".
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    url += QStringLiteral("/j?id=") + roomId;
    // The digest is taken over the password's UTF-8 bytes and written as 32 hex digits.
    if (hasPassword)
        url += QStringLiteral("&pwd=")
               + QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Md5).toHex());
    return url;
}

// Besides building the link it refreshes the password labels, so each copy or show() brings them
// up to date. The password is readable only when isJoinHost() is true; others see six asterisks,
// while the link has the digest either way.
QString CinvitePage::genJoinUrl()
{
    CAppSettings* settings = CAppSettings::instance();
    const bool hasPassword = settings->roomHasPassword();
    ui->label_pwd_tip->hide();
    ui->label_invite_pwd->clear();
    if (hasPassword) {
        ui->label_pwd_tip->show();
        const bool joinHost = m_room && m_room->isJoinHost();
        ui->label_invite_pwd->setText(joinHost ? settings->roomPassword() : QStringLiteral("******"));
    }
    return joinUrl(m_site, m_roomId, hasPassword, settings->roomPassword());
}

void CinvitePage::slot_cp_url()
{
    QApplication::clipboard()->setText(genJoinUrl());
    showTip(QString::fromUtf8("复制成功，请粘贴到支持webrtc的浏览器地址栏！"));
}

void CinvitePage::slot_cp_invate()
{
    const QString text = QString::fromUtf8("您好：您被邀请参加一个%1课程。在 PC、 Mac、 iPhone/iPad、 "
                                           "安卓手机/平板上，点击下面链接即可轻松加入 :")
                             .arg(get_string_var(QStringLiteral("orv3.name")));
    QApplication::clipboard()->setText(text + genJoinUrl());
    showTip(QString::fromUtf8("复制成功，请粘贴到您的微信/QQ上发给您的好友！"));
}

// Hides the non-virtual QWidget::show(), so a call through a QWidget pointer skips this set-up.
// Code off and devices allowed opens the device page at full size; code on and devices barred, the
// QR page. With the code off and devices barred, a bar with the copy row is left. With the code on
// and devices allowed neither block runs, and the page last chosen stays.
void CinvitePage::show()
{
    showQrCode(genJoinUrl());
    const bool barred = devicesBarred();
    const bool codeOn = isMeetingCodeOn();
    ui->btn_qrCode_page->setVisible(codeOn);
    if (!codeOn) {
        slot_switch_devsPage();
        ui->btn_qrCode_page->hide();
        if (barred)
            showBarOnly();
        else
            showFull();
    }
    if (barred) {
        slot_switch_qrcodePage();
        if (codeOn)
            showFull();
        else
            showBarOnly();
    }
    QWidget::show();
}

void CinvitePage::showQrCode(const QString& url)
{
    // The link itself, to be read or selected and copied in part.
    ui->lineEdit_join_url->setText(url);
    ui->lineEdit_join_url->setCursorPosition(0);
    ui->lineEdit_join_url->setToolTip(url);
    const QString path = qrImagePath();
    QPixmap pixmap;
    // The image is written first and then loaded; a failure at either step, or an empty path,
    // falls through to the text below.
    if (!path.isEmpty() && write_qr_bmp(url.toStdString(), path.toStdString()) && pixmap.load(path, "BMP")) {
        ui->label_qrcode->setPixmap(pixmap);
        return;
    }
    // Never leave the code of an earlier meeting standing.
    qWarning() << "invite qrcode not written, folder:" << path;
    ui->label_qrcode->clear();
    ui->label_qrcode->setText(QString::fromUtf8("二维码生成失败"));
}

// Finds the row by pointer and reinserts it. index is the place after removal, so 0 and 3 are
// final positions; when the row is already there, or not in the layout, nothing changes.
void CinvitePage::moveCopyRow(int index)
{
    QBoxLayout* layout = ui->verticalLayout;
    int at = -1;
    for (int i = 0; i < layout->count(); ++i) {
        if (layout->itemAt(i) == m_copyRow) {
            at = i;
            break;
        }
    }
    if (at < 0 || at == index)
        return;
    QLayoutItem* row = layout->takeAt(at);
    if (QLayout* rowLayout = row->layout())
        layout->insertLayout(index, rowLayout);
    else
        layout->insertItem(index, row);
}

void CinvitePage::showBarOnly()
{
    setFixedSize(kMainWidth, 50);
    moveCopyRow(0);
}

void CinvitePage::showFull()
{
    setFixedHeight(465);
    widenForResults();
    moveCopyRow(3);
}

// Widens only from exactly kMainWidth, so calling it twice in a row, as slot_switch_devsPage() and
// then showFull() do, adds the list just once. A list 300 wide gives 440 + 300 + 10 = 750.
void CinvitePage::widenForResults()
{
    if (ui->btn_result_page->isChecked() && width() == kMainWidth)
        setFixedWidth(width() + ui->list_invite_result->width() + 10);
}

// The result list goes with the device page, so the window shrinks to kMainWidth; the result
// button keeps its checked state, from which widenForResults() restores the list later.
void CinvitePage::slot_switch_qrcodePage()
{
    ui->stackedWidget->setCurrentIndex(0);
    ui->btn_devs_page->setChecked(false);
    ui->btn_qrCode_page->setChecked(true);
    ui->btn_result_page->hide();
    if (width() > kMainWidth)
        setFixedWidth(kMainWidth);
}

void CinvitePage::slot_switch_devsPage()
{
    if (devicesBarred()) {
        ui->btn_devs_page->setChecked(false);
        showTip(get_string_var(QStringLiteral("orv3.meeting.tip.only_host_invite_device")));
        return;
    }
    ui->stackedWidget->setCurrentIndex(1);
    ui->btn_devs_page->setChecked(true);
    ui->btn_qrCode_page->setChecked(false);
    ui->btn_result_page->show();
    showOutboundPage(true);
    widenForResults();
}

// Follows the checked state and does not toggle it, so slot_invite_devs() can check the button and
// call this directly. The opened width starts from kMainWidth, so opening an open list does not
// widen it again.
void CinvitePage::slot_result_page()
{
    const int listWidth = ui->list_invite_result->width();
    int newWidth = 0;
    if (ui->btn_result_page->isChecked()) {
        ui->btn_result_page->setText(QStringLiteral("<<"));
        newWidth = kMainWidth + listWidth + 10;
    } else {
        ui->btn_result_page->setText(QStringLiteral(">>"));
        newWidth = width() - listWidth - 10;
    }
    setGeometry(geometry().x(), geometry().y(), newWidth, height());
    setFixedWidth(newWidth);
}

void CinvitePage::showOutboundPage(bool show)
{
    if (!show) {
        hide();
        return;
    }
    // The types are requested once per window; slot_update_types() only appends, so a second reply
    // would double the check boxes.
    if (m_needProtoTypes) {
        emit HttpSender::instance()->sig_http_get_enum_bit_data(CAppSettings::instance()->getInitSite());
        m_needProtoTypes = false;
    }
    activateWindow();
}

// Numbering goes on from the boxes already there, four to a row: box 5, counted from 0, lands in
// row 1, column 1. bitValue is what slot_enquire() sends for the type.
void CinvitePage::slot_update_types(bool, EnumBitData respond)
{
    for (auto it = respond.enum_bit_data.cbegin(); it != respond.enum_bit_data.cend(); ++it) {
        const int i = m_typeBoxes.size();
        auto* box = new QCheckBoxEx(it.key(), ui->layoutWidget_7);
        box->bitValue = it.value();
        box->setFixedSize(80, 20);
        m_typeBoxes.append(box);
        ui->gridLayout_types->addWidget(box, i / 4, i % 4);
    }
}

void CinvitePage::slot_selall_types()
{
    const bool checked = ui->checkBox_selAll_types->isChecked();
    for (int i = 0; i < ui->gridLayout_types->count(); ++i) {
        if (auto* box = qobject_cast<QCheckBox*>(ui->gridLayout_types->itemAt(i)->widget()))
            box->setChecked(checked);
    }
}

void CinvitePage::slot_selall_devs()
{
    const bool checked = ui->checkBox_selAll_devs->isChecked();
    QTableWidget* table = ui->tableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        for (int column = 0; column < table->columnCount(); ++column) {
            // An odd number of devices leaves the last cell empty; the cast then gives null.
            if (auto* box = qobject_cast<QCheckBox*>(table->cellWidget(row, column)))
                box->setChecked(checked);
        }
    }
}

// Sends one search per checked type and counts them in m_pendingSearches, which slot_update_devs()
// counts down. The name key is not sent but applied to the collected replies. With no type
// checked, the table is just emptied.
void CinvitePage::slot_enquire()
{
    CAppSettings* settings = CAppSettings::instance();
    m_pendingSearches = 0;
    m_foundDevices.clear();
    m_searchKey = ui->lineEdit_enquire_key->text().trimmed();
    for (QCheckBoxEx* box : qAsConst(m_typeBoxes)) {
        if (!box->isChecked())
            continue;
        ++m_pendingSearches;
        emit HttpSender::instance()->sig_http_search_outgoing_devs(settings->getInitSite(), settings->getSiteId(),
                                                                   QString::number(box->bitValue), QString(), QString());
    }
    // The mutex is not recursive: calling showDevsinfo() within this scope would deadlock.
    QMutexLocker lock(&m_tableLock);
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    m_shownDevices = 0;
}

// Collects replies until the last one is in: with three types checked, the first two only add
// devices and the third fills the table. A device equal to one already found is skipped, and an
// empty search key matches every name. The success flag is not looked at, so a failed reply counts
// too.
void CinvitePage::slot_update_devs(bool, OutgoingDevs respond)
{
    for (const OutgoingDevice& device : qAsConst(respond.data)) {
        if (!m_foundDevices.contains(device))
            m_foundDevices.append(device);
    }
    if (--m_pendingSearches >= 1)
        return;
    m_pendingSearches = 0;
    QVector<OutgoingDevice> shown;
    for (const OutgoingDevice& device : qAsConst(m_foundDevices)) {
        if (device.name.contains(m_searchKey, Qt::CaseInsensitive))
            shown.append(device);
    }
    showDevsinfo(shown, false);
}

// Lays devices out two to a row, left to right. With append, numbering goes on from
// m_shownDevices: 3 shown plus 4 new need (3 + 4 + 1) / 2 = 4 rows, and the first new one, index
// 3, goes to row 1, column 1. An empty list returns before the clearing, so it leaves the table as
// it is.
void CinvitePage::showDevsinfo(const QVector<OutgoingDevice>& devices, bool append)
{
    QMutexLocker lock(&m_tableLock);
    if (devices.isEmpty())
        return;
    QTableWidget* table = ui->tableWidget;
    if (!append) {
        table->clearContents();
        table->setRowCount(0);
        m_shownDevices = 0;
    }
    const int count = devices.size();
    table->setColumnWidth(0, table->width() / 2);
    table->setColumnWidth(1, table->width() / 2);
    table->setRowCount((m_shownDevices + count + 1) / 2);
    table->setColumnCount(2);
    qDebug() << "devs num:" << count;
    for (int k = 0; k < count; ++k) {
        const int index = m_shownDevices + k;
        const int row = index / 2;
        const int column = index % 2;
        auto* box = new QCheckBoxEx(devices.at(k).name, nullptr);
        box->deviceId = devices.at(k).id;
        table->setCellWidget(row, column, box);
        qDebug() << "outboundpage lastindex:" << m_shownDevices << "pos:" << row << "," << column;
    }
    m_shownDevices += count;
}

// Goes down the left column first, then the right. Each checked device gets a line, a request and
// a timer under the same key; once settled, it may be invited again on a new line.
void CinvitePage::slot_invite_devs()
{
    CAppSettings* settings = CAppSettings::instance();
    QTableWidget* table = ui->tableWidget;
    for (int column = 0; column < table->columnCount(); ++column) {
        for (int row = 0; row < table->rowCount(); ++row) {
            auto* box = qobject_cast<QCheckBoxEx*>(table->cellWidget(row, column));
            if (!box || !box->isChecked())
                continue;
            const QString key = QLatin1String(kDeviceKeyPrefix) + box->deviceId;
            if (m_invitedLines.contains(key))
                continue;  // invited once while its outcome is open
            // Entered before the request goes out, so that a refusal finds its line. Creating the
            // item also adds it to the list widget.
            m_invitedLines.insert(key, new CInviteRepItem(ui->list_invite_result, box->deviceId, box->text()));
            emit HttpSender::instance()->sig_http_invite_outgoing_devs(settings->getInitSite(), settings->getSiteId(),
                                                                       box->deviceId, m_roomId, settings->getToken());
            m_inviteTimers.insert(startTimer(m_inviteTimeoutMs, Qt::CoarseTimer), key);
        }
    }
    ui->btn_result_page->setChecked(true);
    slot_result_page();
}

// Settles an invitation once: its entry is removed, so a second outcome for the key is ignored,
// while the item stays in the list. With ok set, code must be 0, because a nonzero code is shown
// as a failure whatever the state.
void CinvitePage::updateInviteInfo(const QString& key, bool ok, int code, const QString& message)
{
    auto line = m_invitedLines.find(key);
    if (line == m_invitedLines.end())
        return;
    CInviteRepItem* item = line.value();
    m_invitedLines.erase(line);
    // The settled invitation's timer goes with it, so that it cannot time out a later
    // invitation of the same device.
    for (auto it = m_inviteTimers.begin(); it != m_inviteTimers.end(); ++it) {
        if (it.value() == key) {
            killTimer(it.key());
            m_inviteTimers.erase(it);
            break;
        }
    }
    item->setResult(ok ? CInviteRepItem::Succeeded : CInviteRepItem::Failed, code, message);
}

void CinvitePage::slot_handle_invite_respond(bool, InviteDevRespond respond)
{
    if (respond.ret == 0)
        return;  // accepted: the line waits for the device's arrival or its timer
    updateInviteInfo(QLatin1String(kDeviceKeyPrefix) + respond.device_id, false, respond.ret, respond.msg);
}

void CinvitePage::slot_clear_result()
{
    // Open invitations are forgotten with their lines: nothing that arrives later can
    // reach a deleted line, and the devices may be invited again at once.
    for (auto it = m_inviteTimers.cbegin(); it != m_inviteTimers.cend(); ++it)
        killTimer(it.key());
    m_inviteTimers.clear();
    m_invitedLines.clear();
    ui->list_invite_result->clear();
}

// Qt timers repeat, so each is killed at its first shot. The key is copied before erase()
// invalidates the iterator, and updateInviteInfo() then finds no timer left for it. Other timers
// go to the base class.
void CinvitePage::timerEvent(QTimerEvent* event)
{
    auto timer = m_inviteTimers.find(event->timerId());
    if (timer == m_inviteTimers.end()) {
        QWidget::timerEvent(event);
        return;
    }
    const QString key = timer.value();
    m_inviteTimers.erase(timer);
    killTimer(event->timerId());
    updateInviteInfo(key, false, CInviteRepItem::kTimeoutCode);
}

// A QWidget subclass has to draw PE_Widget itself for style sheet backgrounds and borders to
// appear.
void CinvitePage::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

bool CinvitePage::devicesBarred() const
{
    return CAppSettings::instance()->onlyHostInviteDevice() && !(m_room && m_room->isHost());
}

bool CinvitePage::isMeetingCodeOn() const
{
    return CAppSettings::instance()->getRoomParams().is_meeting_code_on;
}

void CinvitePage::showTip(const QString& text)
{
    if (m_room)
        m_room->showTips(text, kTipMs);
}
