/*
 * Takes a join from the typed room id to the open meeting window as a chain of asynchronous steps,
 * with m_stage naming the answer awaited next. The fields are checked, the room's parameters are
 * requested, and a room with a password goes through a prompt; then the meeting window is created
 * at once if the engine is ready, or after a room token and an engine start that continueJoin
 * picks up. The HTTP answer slots drop what arrives in another stage, so a late answer cannot move
 * a newer join. Any failed step after the first request, except a wrong password, passes through
 * endJoin, which makes the page usable again.
 */
#include "shell/loginjoin.h"

#include "home/csetpagesimple.h"
#include "home/tolvaclient.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ckeepdata.h"
#include "shell/cpassvalidatedlg.h"
#include "shell/loginframe.h"
#include "shell/msgbox.h"
#include "shell/qsfconverter.h"
#include "ui_joinpage.h"
#include "webclient/chttphandle.h"
#include "webclient/httpsender.h"
#include "webclient/requesturl.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMovie>
#include <QRegularExpressionValidator>
#include <QTextCodec>

// The window of the latest join. It stays set after the meeting closes until the frame is
// destroyed, and the slots compare sender() with it to ignore signals of an earlier frame.
CWndManger* g_joinMeetingWnd = nullptr;

namespace {

constexpr int kRoomIdMaxLength = 13;  // 11 digits and two dashes
// Counted in GB18030 bytes, not characters: 16 ASCII letters fit, but only 8 Chinese characters of
// two bytes each.
constexpr int kNameMaxBytes = 16;
constexpr int kMaxRecentRooms = 3;

// Reads and clears the login window's flag of a join asked for by a request from
// outside (the command line or the local socket).
bool take_direct_join_flag()
{
    // Without a login window there is no flag to read, which counts as a join the user started.
    bool* flag = g_loginWindow ? g_loginWindow->directJoinFlag() : nullptr;
    if (!flag)
        return false;
    // Reading also clears, so one request steers at most one join; another call returns false
    // until the flag is set again.
    const bool direct = *flag;
    *flag = false;
    return direct;
}

}  // namespace

// Dashes are removed first, so formatting a formatted id changes nothing. The second position
// counts the first dash: 12345678901 becomes 123-45678901 and then 123-4567-8901. A dash also
// appears as soon as its group is full, so 123 becomes "123-", which is why eventFilter has to
// help the delete keys across it.
QString format_room_id(const QString& text)
{
    QString id = text;
    id.remove(QLatin1Char('-'));
    if (id.size() >= 3)
        id.insert(3, QLatin1Char('-'));
    if (id.size() >= 8)
        id.insert(8, QLatin1Char('-'));
    return id;
}

// Shortens from the end one character at a time and encodes again after each cut, because GB18030
// characters differ in byte length. Without the codec the text comes back at full length.
QString limit_text_bytes(const QString& text, int maxBytes)
{
    QTextCodec* codec = QTextCodec::codecForName("GB18030");
    QString out = text;
    if (!codec)
        return out;
    while (!out.isEmpty() && codec->fromUnicode(out).size() > maxBytes) {
        int cut = out.size() - 1;
        // A character outside the basic plane takes two QChars; cutting only the second would
        // leave half a pair, so both go together.
        if (cut > 0 && out.at(cut).isLowSurrogate() && out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

// Finds the cursor position in the reformatted text that has as many non-dash characters before it
// as the old one had. For "1234" with the cursor at 4 and "123-4" shown, four digits are counted,
// the dash is walked over for free, and the result is 5.
int room_id_cursor(const QString& text, int pos, const QString& shown)
{
    int before = 0;  // characters other than dashes in front of the cursor
    for (int i = 0; i < pos && i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('-'))
            ++before;
    }
    int p = 0;
    for (; p < shown.size() && before > 0; ++p) {
        if (shown.at(p) != QLatin1Char('-'))
            --before;
    }
    // A cursor that would stop in front of a dash moves behind it: "123" with the cursor at 3
    // becomes "123-" with the cursor at 4, so the next digit lands in the new group.
    if (p < shown.size() && shown.at(p) == QLatin1Char('-'))
        ++p;
    return p;
}

// Returns the message of the first broken rule, or an empty string if the join may go on. The
// order matters: a space would also fail the digit check, so it is tested earlier to get its own
// message. The id must come trimmed and without dashes, since a dash counts as a wrong id here.
QString join_refusal(const QString& roomId, const QString& name)
{
    if (roomId.contains(QLatin1Char(' ')))
        return get_string_var("orv3.join.fail.roomid_contain_space");
    if (roomId.isEmpty())
        return get_string_var("orv3.join.fail.roomid_is_empty");
    if (!is_room_id_valid(roomId))
        return get_string_var("orv3.join.fail.roomid_wrong");
    if (name.trimmed().isEmpty())
        return get_string_var("orv3.join.fail.user_name_empty");
    return QString();
}

bool is_room_id_valid(const QString& roomId)
{
    if (roomId.isEmpty())
        return false;
    // Compares with '0' and '9' directly, so digits of other scripts are refused. Length is not
    // tested here; the field's limit and fillAndJoin take care of it.
    for (const QChar c : roomId) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Chooses how the meeting starts. A direct join follows the room's own settings, the host ones
// from the main page and the user ones otherwise; any other join follows the check boxes. For
// example, a direct join from the signed-out page with is_user_video_on false starts without
// camera even if openVideo is true.
JoinArguments join_arguments(bool fromMainPage, bool direct, bool ownRoom, const ParamInfo& params, bool openVideo,
                             bool openAudio, const QString& ownUserId)
{
    JoinArguments a;
    if (fromMainPage) {
        a.camera = direct ? params.is_host_video_on : openVideo;
        a.microphone = direct ? params.is_host_audio_on : openAudio;
        a.confirmLeave = true;
        // Only the own room passes a user id and the host role; in other cases both keep the
        // defaults of JoinArguments.
        if (ownRoom) {
            a.userId = ownUserId;
            a.host = true;
        }
    } else {
        a.camera = direct ? params.is_user_video_on : openVideo;
        a.microphone = direct ? params.is_user_audio_on : openAudio;
    }
    return a;
}

loginjoin::loginjoin(QWidget* parent) : QWidget(parent), ui(new Ui::joinpage)
{
    ui->setupUi(this);
    setWindowTitle(get_string_var("orv3.name"));

    m_fromMainPage = false;
    m_inMeeting = false;

    ui->comboBox_roomId->lineEdit()->setPlaceholderText(QString::fromUtf8("请输入教室号"));
    ui->comboBox_userName->lineEdit()->setPlaceholderText(QString::fromUtf8("请输入您的姓名"));
    ui->comboBox_roomId->lineEdit()->setAlignment(Qt::AlignCenter);
    ui->comboBox_userName->lineEdit()->setAlignment(Qt::AlignCenter);
    ui->checkBox_use_curname->setEnabled(true);
    // In an editable combo box key events reach the box first, which hands them to its line edit,
    // so the filter has to sit on the box to act before the edit does.
    ui->comboBox_roomId->installEventFilter(this);
    ui->pushButton_join->setText(get_string_var("orv3.join"));

    m_loadingMovie = new QMovie(app_dir_path() + "custom/images/loading.gif", QByteArray(), this);
    ui->label_load_1->setMovie(m_loadingMovie);
    m_loadingMovie->start();

    // The handler is shared, so answers arrive here whoever asked for them; the slots check
    // m_stage before they use one.
    CHttpHandle* http = CHttpHandle::instance();
    connect(http, SIGNAL(sig_room_token_respond(bool, RoomToken)), this, SLOT(slot_room_token(bool, RoomToken)));
    connect(http, SIGNAL(sig_get_param_respond(bool, ParamInfo)), this, SLOT(slot_get_param_info(bool, ParamInfo)));
    connect(http, SIGNAL(sig_room_pass_invalidate(bool, PassValidate)), this,
            SLOT(slot_pass_validate_result(bool, PassValidate)));

    connect(ui->pushButton_join, SIGNAL(clicked()), this, SLOT(slot_join_room_meeting()));
    connect(ui->comboBox_roomId->lineEdit(), SIGNAL(returnPressed()), this, SLOT(slot_return_join()));
    connect(ui->comboBox_userName->lineEdit(), SIGNAL(returnPressed()), this, SLOT(slot_return_join()));

    m_openAudio = true;
    m_openVideo = true;
    ui->checkBox_con_audio->setChecked(m_openAudio);
    ui->checkBox_con_video->setChecked(m_openVideo);
    ui->checkBox_use_curname->setChecked(CAppSettings::instance()->isUserNext());

    CKeepData* store = g_loginWindow ? g_loginWindow->store() : nullptr;
    if (store && CAppSettings::instance()->isUserNext())
        ui->comboBox_userName->setEditText(store->joinName());
    if (store) {
        const QStringList& recent = store->recentRoomIds();
        // The store keeps the oldest room first, so the list is filled backwards to show the
        // newest on top.
        for (int i = recent.size() - 1; i >= 0; --i)
            ui->comboBox_roomId->addItem(format_room_id(recent.at(i)));
    }

    ui->comboBox_roomId->lineEdit()->setMaxLength(kRoomIdMaxLength);
    // The default completer would append a recent id behind the typed digits, which the
    // reformatting on key release would then take as input.
    ui->comboBox_roomId->setCompleter(nullptr);
    // Digits and the dashes of the display rule; spaces only as far as a paste brings
    // them (trimmed, or reported, at the join).
    ui->comboBox_roomId->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 -]*")), this));

    // Created without a parent, so it is a window of its own and the destructor has to delete it.
    m_passwordDialog = new CPassValidateDlg(nullptr);
    connect(m_passwordDialog, SIGNAL(sig_confirm_click(QString)), this, SLOT(slot_pass_validate(QString)));
    // A prompt that goes away without a right password ends the join.
    m_passwordDialog->installEventFilter(this);

    connect(ui->comboBox_userName->lineEdit(), SIGNAL(textChanged(const QString)), this,
            SLOT(slot_name_changed(const QString)));
}

loginjoin::~loginjoin()
{
    // Deleting a visible dialog hides it. The filter goes first, or that Hide event would run
    // endJoin on a page that is being torn down.
    m_passwordDialog->removeEventFilter(this);
    delete m_passwordDialog;
    delete ui;
}

// This mark decides more than the check box: which room settings a direct join follows, whether a
// room can count as the own one, and whether the engine is stopped after the meeting.
void loginjoin::setFromMainPage(bool fromMain)
{
    m_fromMainPage = fromMain;
    ui->checkBox_use_curname->setVisible(!fromMain);
}

bool loginjoin::isOwnRoom() const
{
    // A plain text comparison. m_roomId has lost its dashes by the time of the join, so
    // m_ownRoomId has to be held without them to match.
    return m_fromMainPage && !m_roomId.isEmpty() && m_roomId == m_ownRoomId;
}

bool loginjoin::eventFilter(QObject* watched, QEvent* event)
{
    // Only a hide from within the program counts; a spontaneous one, such as minimizing, comes
    // from the window system and leaves the join alone. After a right password the stage has
    // already moved on, so hiding the prompt then does not end the join.
    if (watched == m_passwordDialog && event->type() == QEvent::Hide && !event->spontaneous() &&
        m_stage == AskingPassword) {
        qDebug() << "password prompt closed, join ends";
        endJoin();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != ui->comboBox_roomId)
        return QWidget::eventFilter(watched, event);

    QLineEdit* edit = ui->comboBox_roomId->lineEdit();
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space)
            return true;
        // With a selection the key removes just the selection, dashes included.
        if (edit->hasSelectedText())
            return QWidget::eventFilter(watched, event);
        const QString text = edit->text();
        const int pos = edit->cursorPosition();
        // Removes the dash here and lets the key go on to remove the digit behind it. With "123-"
        // and the cursor at the end, Backspace gives "123" and then "12"; if only the dash went,
        // the key release would put it straight back. Delete works the same way forwards.
        if (key->key() == Qt::Key_Backspace && pos > 0 && text.at(pos - 1) == QLatin1Char('-'))
            edit->backspace();
        else if (key->key() == Qt::Key_Delete && pos < text.size() && text.at(pos) == QLatin1Char('-'))
            edit->del();
    } else if (event->type() == QEvent::KeyRelease) {
        // Reformatting waits for the release because the line edit has taken the key by then. Keys
        // that only move the cursor are left out.
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Left:
        case Qt::Key_Right:
            break;
        default: {
            // A text already in its shown form stays untouched, and with it the cursor
            // and a selection (Ctrl+A, Shift with the arrows, a release of a modifier).
            const QString text = edit->text();
            const QString shown = format_room_id(text);
            if (shown == text)
                break;
            // Read before setText, which moves the cursor to the end.
            const int pos = edit->cursorPosition();
            edit->setText(shown);
            edit->setCursorPosition(room_id_cursor(text, pos, shown));
            break;
        }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void loginjoin::slot_name_changed(const QString joinName)
{
    const QString limited = limit_text_bytes(joinName, kNameMaxBytes);
    // Setting the text fires textChanged again; the second pass finds the name short enough and
    // stops there.
    if (limited != joinName)
        ui->comboBox_userName->setEditText(limited);
}

// Entry for a join with given values: checks them, fills the page and starts the join as the
// button does. The password argument is not used; a room that needs one still opens the prompt.
void loginjoin::fillAndJoin(QString id, QString name, QString pwd, bool isOpenVideo, bool isOpenAudio)
{
    Q_UNUSED(pwd);
    if (m_inMeeting || m_stage != Idle) {
        qDebug() << "meeting now ,not need join";
        take_direct_join_flag();  // the request ends here; the join under way keeps its own
        return;
    }
    // A request the page refuses leaves the page as it was: it is checked before the
    // fields take it, as the fields would give it to the join.
    QString digits = id.trimmed();
    // Counted without dashes, so a formatted id is not taken for a longer one.
    digits.remove(QLatin1Char('-'));
    QString refusal;
    if (digits.size() > kRoomIdMaxDigits) {
        // The field cannot hold it: cut, it would name another room.
        qDebug() << "join request room id too long:" << digits.size();
        refusal = get_string_var("orv3.join.fail.roomid_wrong");
    } else {
        // The name is checked as the field will hold it. Sixteen spaces followed by a name would
        // pass uncut, but the field would keep only the spaces.
        refusal = join_refusal(digits, limit_text_bytes(name, kNameMaxBytes));
    }
    if (!refusal.isEmpty()) {
        qDebug() << "join request refused by the join page";
        // Ended before its tip shows: a request that waits for the tip keeps its own flag.
        take_direct_join_flag();
        tellJoinEnded(true, InfoBox, refusal, this);
        return;
    }
    ui->comboBox_roomId->setEditText(format_room_id(id.trimmed()));
    ui->comboBox_userName->setEditText(name);
    ui->checkBox_con_video->setChecked(isOpenVideo);
    ui->checkBox_con_audio->setChecked(isOpenAudio);
    // The direct-join flag is still set at this point; the slot takes it over into m_directJoin.
    slot_join_room_meeting();
}

void loginjoin::slot_return_join()
{
    slot_join_room_meeting();
}

void loginjoin::slot_join_room_meeting()
{
    // m_inMeeting is set from the first request on, so a second click or Return during a running
    // join does nothing.
    if (m_inMeeting || m_stage != Idle) {
        qDebug() << "meeting now ,not need join";
        return;
    }
    if (!m_fromMainPage)
        ui->checkBox_use_curname->show();

    m_roomId = ui->comboBox_roomId->currentText();
    m_openAudio = ui->checkBox_con_audio->isChecked();
    m_openVideo = ui->checkBox_con_video->isChecked();
    m_joinName = ui->comboBox_userName->currentText();
    CAppSettings::instance()->setIsUserNext(ui->checkBox_use_curname->isChecked());

    // Outer spaces are dropped silently, while a space inside the id survives for join_refusal to
    // report.
    m_roomId = m_roomId.trimmed();
    m_joinName = m_joinName.trimmed();
    m_roomId.remove(QLatin1Char('-'));

    const QString refusal = join_refusal(m_roomId, m_joinName);
    if (!refusal.isEmpty()) {
        take_direct_join_flag();  // no join: nothing is left to steer the next one
        show_info_box(refusal, this);
        // A name of nothing but spaces is cleared so that the placeholder shows again.
        if (m_joinName.isEmpty())
            ui->comboBox_userName->setEditText(QString());
        return;
    }

    // From here on the join carries whether a request asked for it.
    m_directJoin = take_direct_join_flag();
    ui->stackedWidget->setCurrentIndex(1);
    const QString url = CAppSettings::instance()->getInitSite();
    // The stage is set before the request goes out, so even an answer delivered from within the
    // emit finds the right one.
    m_stage = AskingParams;
    m_inMeeting = true;
    // The own room is asked for with the session id, other rooms with an empty one.
    if (isOwnRoom()) {
        emit HttpSender::instance()->sig_requestParams(url, m_roomId, false, CAppSettings::instance()->getSessionId(),
                                                       false);
        return;
    }
    emit HttpSender::instance()->sig_requestParams(url, m_roomId, true, QString(), false);
    qDebug() << "joining，set meeting noew";
}

// Leaves the fields as they are, so the user can correct them and try again.
void loginjoin::endJoin()
{
    m_stage = Idle;
    m_inMeeting = false;
    m_directJoin = false;  // a request's join ends here too: it steers no later one
    ui->stackedWidget->setCurrentIndex(0);
}

void loginjoin::tellJoinEnded(bool fromRequest, BoxKind kind, const QString& text, QWidget* parent)
{
    // Captures the arguments by reference, so the box has to run before this method returns.
    const auto box = [&] {
        if (kind == ErrorBox)
            show_error_box(text, parent);
        else
            show_info_box(text, parent);
    };
    if (fromRequest && g_loginWindow)
        g_loginWindow->runJoinRequestBox(box);
    else
        box();
}

void loginjoin::failJoin(BoxKind kind, const QString& text, QWidget* parent)
{
    // Read before endJoin clears it. The join ends before the box opens, so the page is already
    // Idle while the message is up.
    const bool fromRequest = m_directJoin;
    endJoin();
    tellJoinEnded(fromRequest, kind, text, parent);
}

void loginjoin::slot_get_param_info(bool ok, ParamInfo info)
{
    if (m_stage != AskingParams) {
        qDebug() << "room params not asked for, dropped";
        return;
    }
    if (!ok || info.ret != 0) {
        QString text;
        // The known codes get their own text and -1 shows the message carried in the answer; any
        // other failure is reported as a connection problem.
        if (info.ret == 10501) {
            text = get_string_var("orv3.join.fail.meeting_is_closed");
        } else if (info.ret == 10502) {
            text = get_string_var("orv3.join.fail.roomid_wrong");
        } else if (info.ret == -1) {
            qDebug() << "pinfo.msg = " << info.msg;
            text = info.msg;
        } else {
            qDebug() << "isRoom.ret = " << info.ret;
            text = get_string_var("orv3.join.fail.connect_net");
        }
        failJoin(ErrorBox, text, this);
        return;
    }
    m_roomParams = info;
    // The owner is stopped neither by the lock nor by the password.
    if (!isOwnRoom()) {
        if (info.is_lock) {
            failJoin(InfoBox, QString::fromUtf8("教室已经锁定，禁止加入！"), nullptr);
            return;
        }
        if (info.is_have_password) {
            // Set before the prompt shows, because both the answer check and the end on closing
            // depend on this stage.
            m_stage = AskingPassword;
            ui->stackedWidget->setCurrentIndex(0);
            m_passwordDialog->activateWindow();
            m_passwordDialog->show();
            return;
        }
    }
    // A running engine needs no room token, so the meeting window can open right away.
    if (g_loginWindow && g_loginWindow->isEngineReady())
        createMeetingWindow();
    else
        askRoomToken();
}

void loginjoin::askRoomToken()
{
    m_stage = AskingToken;
    emit HttpSender::instance()->sig_requestRoomToken(CAppSettings::instance()->getInitSite(), m_roomId, m_joinName);
}

// Sends the MD5 of the password and stays in the same stage until the answer comes.
void loginjoin::slot_pass_validate(QString password)
{
    if (m_stage != AskingPassword)
        return;
    emit HttpSender::instance()->sig_http_room_pass_validate(CAppSettings::instance()->getInitSite(), m_roomId,
                                                            md5_hex(password));
}

void loginjoin::slot_pass_validate_result(bool ok, PassValidate result)
{
    if (m_stage != AskingPassword) {
        qDebug() << "password answer not asked for, dropped";
        return;
    }
    // Both the code and the message have to report success; a zero code with another text counts
    // as a wrong password.
    if (ok && result.ret == 0 && result.msg == QLatin1String("success")) {
        // Taken before the prompt is cleared below, as the room parameters need the password
        // itself.
        m_roomParams.room_password = m_passwordDialog->password();
        ui->stackedWidget->setCurrentIndex(1);
        const bool engineReady = g_loginWindow && g_loginWindow->isEngineReady();
        m_stage = engineReady ? Joining : AskingToken;  // before the prompt hides
        m_passwordDialog->clearPassword();
        m_passwordDialog->hide();
        if (engineReady)
            createMeetingWindow();
        else
            askRoomToken();
        return;
    }
    // The stage and the prompt stay as they are, so the user can try another password.
    if (result.ret == -1) {
        qDebug() << "validate.msg=" << result.msg;
        show_error_box(result.msg, this);
    } else {
        show_error_box(QString::fromUtf8("密码错误"), this);
    }
}

void loginjoin::slot_room_token(bool ok, RoomToken token)
{
    if (m_stage != AskingToken) {
        qDebug() << "room token not asked for, dropped";
        return;
    }
    qDebug() << "slot_room_token b,result =" << ok;
    if (ok && token.ret == 0) {
        // continueJoin accepts an engine result only in this stage, so it is set before the start
        // is requested.
        m_stage = StartingEngine;
        if (g_loginWindow && g_loginWindow->initWorker())
            g_loginWindow->initSdkWithToken(token.room_token, true, token.room_servers.value(0));
        CAppSettings::instance()->setSiteId(token.site_id);
        CAppSettings::instance()->setToken(token.room_token);
        return;
    }
    QString text;
    if (token.ret == 10103) {
        text = get_string_var("orv3.join.fail.get_room_token");
    } else if (token.ret == -1) {
        qDebug() << "rt.msg = " << token.msg;
        text = token.msg;
    } else {
        text = get_string_var("orv3.join.fail.connect_net");
    }
    failJoin(ErrorBox, text, this);
}

// Takes the result of the engine start. A start made for another purpose finds a different stage
// and changes nothing; a failed one ends the join without a message from here.
void loginjoin::continueJoin(bool ok)
{
    if (m_stage != StartingEngine)
        return;
    if (ok)
        createMeetingWindow();
    else
        endJoin();
}

void loginjoin::createMeetingWindow()
{
    m_stage = Joining;
    CAppSettings::instance()->updateParams(m_roomParams);
    CAppSettings::instance()->setRoomId(m_roomId);

    CWndManger* frame = new CWndManger(m_roomId, nullptr);
    g_joinMeetingWnd = frame;
    // Kept as a plain object pointer because destroyed() comes when only the QObject part of the
    // frame is left.
    m_meetingObject = frame;
    // Closing the frame therefore also deletes it, which leads to slot_destroy_meeting.
    frame->setAttribute(Qt::WA_DeleteOnClose);

    const bool ownRoom = isOwnRoom();
    const JoinArguments a =
        join_arguments(m_fromMainPage, m_directJoin, ownRoom, m_roomParams, m_openVideo, m_openAudio, m_ownUserId);
    // Used up by join_arguments just above; a later join has to bring its own mark.
    m_directJoin = false;
    RoomWindow* room = frame->roomWindow();
    room->setOpenCameraOnJoin(a.camera);
    room->setOpenMicrophoneOnJoin(a.microphone);
    if (a.confirmLeave)
        room->setConfirmLeave(set_page_simple_instance()->isConfirmOnLeave());

    // Connected before the join starts, so a result reported from within join() is not lost.
    connect(frame, SIGNAL(sig_close_hide(int)), this, SLOT(slot_close_meetingroom(int)));
    connect(frame, SIGNAL(destroyed()), this, SLOT(slot_destroy_meeting()));
    connect(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)), this, SLOT(slot_join_result(Result)));

    room->join(m_joinName, a.userId, QString(), a.host);
    if (!m_fromMainPage) {
        m_ownUserId.clear();
        m_ownRoomId.clear();
    }
}

void loginjoin::slot_join_result(Result re)
{
    CWndManger* frame = g_joinMeetingWnd;
    if (!frame || sender() != frame || m_stage != Joining) {
        qDebug() << "join result of no current join, dropped";
        return;
    }
    if (re != 0) {
        // The frame goes with its room; it is deleted after its own signal has returned.
        frame->disconnect(this);
        g_joinMeetingWnd = nullptr;
        m_meetingObject = nullptr;
        frame->deleteLater();
        // Without a sign-in the engine was started for this room alone, so it stops with it. From
        // the main page it keeps running for the session.
        if (!m_fromMainPage && g_loginWindow)
            g_loginWindow->uninitEngine();
        endJoin();
        showNormal();
        if (g_loginWindow)
            g_loginWindow->setJoinEnabled(true);
        m_roomId.clear();
        return;
    }

    if (g_loginWindow)
        g_loginWindow->setJoinEnabled(false);
    m_inMeeting = true;
    m_stage = InMeeting;
    // The page status depends on how the meeting was entered: from the signed-out page, from home
    // as the owner, or from home as a guest in another room.
    int page = loginframe::PageMeetingSignedOut;
    if (m_fromMainPage)
        page = frame->roomWindow()->joinedAsOwner() ? loginframe::PageMeetingFromHome
                                                    : loginframe::PageMeetingJoinedFromHome;
    if (g_loginWindow)
        g_loginWindow->updateStatus(loginframe::LoginOther, page);
    frame->roomWindow()->show();
    frame->showNormal();
    frame->activateWindow();
    hide();
    qDebug() << "joinresult，set meeting noew";

    if (CKeepData* store = g_loginWindow ? g_loginWindow->store() : nullptr) {
        store->setJoinName(ui->comboBox_userName->currentText());
        if (!store->containsRoomId(m_roomId)) {
            QStringList recent = store->recentRoomIds();
            // Makes space by dropping the oldest: A, B, C plus D becomes B, C, D. A room already
            // in the list keeps its place.
            while (recent.size() >= kMaxRecentRooms)
                recent.removeFirst();
            recent.append(m_roomId);
            store->setRecentRoomIds(recent);
            ui->comboBox_roomId->addItem(m_roomId);
        }
        store->save();
    }
    ui->stackedWidget->setCurrentIndex(0);
}

// First half of the end of a meeting: frees the page for the next join and returns to the right
// window. The frame still exists, so g_joinMeetingWnd stays set until slot_destroy_meeting.
void loginjoin::slot_close_meetingroom(int reason)
{
    CWndManger* frame = g_joinMeetingWnd;
    if (!frame || sender() != frame) {
        qDebug() << "close of no current meeting, dropped";
        return;
    }
    // Read first, while the frame is current, since the steps below may start another join; the
    // recording is converted at the very end.
    const QString recordPath = frame->roomWindow()->getRecordPath();
    m_ownRoomId.clear();
    m_joinName.clear();
    m_ownUserId.clear();
    m_inMeeting = false;
    // Has to be Idle before dispatchJoinParams runs, as fillAndJoin turns a request away in any
    // other stage.
    m_stage = Idle;
    if (g_loginWindow)
        g_loginWindow->setJoinEnabled(true);
    if (m_fromMainPage) {
        if (g_loginWindow)
            g_loginWindow->updateStatus(loginframe::LoginOther, loginframe::PageHome);
        if (g_tolvaclient)
            g_tolvaclient->slot_close_meetingroom(reason);
    } else {
        showNormal();
        if (g_loginWindow) {
            g_loginWindow->updateStatus(loginframe::LoginOther, loginframe::PageSignedOut);
            g_loginWindow->dispatchJoinParams();
        }
    }
    start_qsf_converter(recordPath);
}

// Second half of the end: stops the engine of a signed-out meeting and drops the pointers. If a
// newer meeting window has replaced the old one by now, the sender no longer matches and nothing
// is touched.
void loginjoin::slot_destroy_meeting()
{
    // The frame is half destroyed here: compared by its QObject address only.
    if (!g_joinMeetingWnd || !m_meetingObject || sender() != m_meetingObject) {
        qDebug() << "destroyed frame is not the meeting window, ignored";
        return;
    }
    qDebug() << "loginin destroy.b";
    // A join started after the meeting closed keeps its state.
    if (m_stage == InMeeting || m_stage == Idle) {
        m_inMeeting = false;
        m_stage = Idle;
    }
    if (!m_fromMainPage && g_loginWindow)
        g_loginWindow->uninitEngine();
    g_joinMeetingWnd = nullptr;
    m_meetingObject = nullptr;
    qDebug() << "loginin destroy.e";
}

// Prepares and shows the page for a join from the main page, but does not start it; the user still
// presses the button and may change the fields first.
void loginjoin::slot_join_room_bymainpage(QString username, QString room_id, QString userid)
{
    if (m_inMeeting || m_stage != Idle) {
        // The page is busy, so whatever is running comes to the front and the new values are
        // ignored.
        if (g_joinMeetingWnd) {
            g_joinMeetingWnd->showNormal();
            g_joinMeetingWnd->activateWindow();
        } else {
            // A join under way: the page stays in front instead of no window at all.
            showNormal();
            activateWindow();
        }
        return;
    }
    CSetPageSimple* settings = set_page_simple_instance();
    ui->checkBox_con_audio->setChecked(settings->isMicOnJoin());
    ui->checkBox_con_video->setChecked(settings->isCameraOnJoin());
    // Remembered apart from the field: if the user types another id, isOwnRoom turns false and the
    // join goes ahead as a guest.
    m_ownRoomId = room_id;
    m_ownUserId = userid;
    setFromMainPage(true);
    ui->comboBox_userName->setEditText(username);
    ui->comboBox_roomId->setEditText(format_room_id(room_id));
    showNormal();
    activateWindow();
    emit sig_update_status(loginframe::PageJoinFromHome, loginframe::LoginOther);
}

void loginjoin::closeEvent(QCloseEvent* event)
{
    // Shows the input fields again, so the page does not reopen on the loading view.
    ui->stackedWidget->setCurrentIndex(0);
    emit sig_close_wnd(m_fromMainPage);
    QWidget::closeEvent(event);
}
