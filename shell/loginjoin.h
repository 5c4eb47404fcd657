// The join page: room number, display name and the wish to open microphone and
// camera, and the road from the room parameters to the joined meeting.
#pragma once

#include "shell/enginetypes.h"
#include "webclient/replyrecords.h"

#include <QString>
#include <QWidget>

class CPassValidateDlg;
class CWndManger;
class QMovie;

namespace Ui {
class joinpage;
}

// The meeting frame the join page created, null when there is none.
extern CWndManger* g_joinMeetingWnd;

// The room id as the field shows it: dashes removed, then one inserted at index 3
// (at least 3 characters) and one at index 8 (at least 8 characters then).
QString format_room_id(const QString& text);

// The cursor in shown (format_room_id of text) for the cursor pos in text: behind as
// many characters other than dashes as stood in front of pos, and past a dash there.
int room_id_cursor(const QString& text, int pos, const QString& shown);

// text without its last characters (whole code points) until its GB18030 form has
// at most maxBytes bytes.
QString limit_text_bytes(const QString& text, int maxBytes);

// A room id as the service takes it: one or more ASCII digits.
bool is_room_id_valid(const QString& roomId);

// Why the page does not join roomId (dashes removed, trimmed) as name: the tip's text,
// empty when it joins. Spaces in the id, then an empty id, then an id that is not
// valid, then a name that is blank.
QString join_refusal(const QString& roomId, const QString& name);

// The most digits a room id has (the field shows them with two dashes).
constexpr int kRoomIdMaxDigits = 11;

// How the page's meeting window is joined.
struct JoinArguments {
    bool camera = false;
    bool microphone = false;
    bool confirmLeave = false;  // whether the leave confirmation is set at all
    QString userId;             // empty: the room window takes the configured user id
    bool host = false;
};
// fromMainPage: a signed-in user came from the home window; direct: the join came
// from the command line or the local socket (the room's flags decide then).
JoinArguments join_arguments(bool fromMainPage, bool direct, bool ownRoom, const ParamInfo& params, bool openVideo,
                             bool openAudio, const QString& ownUserId);

class loginjoin : public QWidget {
    Q_OBJECT
public:
    // Steps of a join; a new join can start only in Idle.
    enum Stage { Idle, AskingParams, AskingPassword, AskingToken, StartingEngine, Joining, InMeeting };

    explicit loginjoin(QWidget* parent = nullptr);
    ~loginjoin() override;

    // Fills the page from a join request and starts the join; pwd is not used (a
    // protected room always asks through the prompt). A request the page refuses
    // shows its tip and leaves the fields as they were.
    void fillAndJoin(QString id, QString name, QString pwd, bool isOpenVideo, bool isOpenAudio);
    // The engine start the page asked for has ended.
    void continueJoin(bool ok);
    void setFromMainPage(bool fromMain);
    bool fromMainPage() const { return m_fromMainPage; }
    void setInMeeting(bool inMeeting) { m_inMeeting = inMeeting; }
    bool inMeeting() const { return m_inMeeting; }
    CWndManger* meetingWindow() const { return g_joinMeetingWnd; }

    // The room id of the current join, dashes removed.
    QString roomId() const { return m_roomId; }
    QString joinName() const { return m_joinName; }
    Stage stage() const { return m_stage; }
    // The join under way came from a request: the room's flags open camera and microphone.
    bool isDirectJoin() const { return m_directJoin; }
    CPassValidateDlg* passwordDialog() const { return m_passwordDialog; }
    Ui::joinpage* form() const { return ui; }

public slots:
    void slot_join_room_meeting();
    void slot_return_join();
    void slot_get_param_info(bool ok, ParamInfo info);
    void slot_pass_validate(QString password);
    void slot_pass_validate_result(bool ok, PassValidate result);
    void slot_room_token(bool ok, RoomToken token);
    void slot_join_result(Result re);
    void slot_close_meetingroom(int reason);
    void slot_destroy_meeting();
    void slot_join_room_bymainpage(QString username, QString room_id, QString userid);
    void slot_name_changed(const QString joinName);
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void sig_update_status(int userstaus, int connstatus);
    void sig_close_wnd(bool ismai);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMeetingWindow();
    void askRoomToken();
    enum BoxKind { InfoBox, ErrorBox };
    // Ends the join under way without a meeting: back to page 0, joining allowed.
    void endJoin();
    // endJoin, then the reason in a box (tellJoinEnded).
    void failJoin(BoxKind kind, const QString& text, QWidget* parent);
    // The box that says why a join ended; one about a request from outside holds later
    // requests until it closes (loginframe::runJoinRequestBox).
    void tellJoinEnded(bool fromRequest, BoxKind kind, const QString& text, QWidget* parent);
    bool isOwnRoom() const;

    Ui::joinpage* ui;
    bool m_fromMainPage = false;
    bool m_inMeeting = false;
    Stage m_stage = Idle;
    QString m_ownRoomId;
    QString m_roomId;
    QString m_joinName;
    QString m_ownUserId;
    bool m_openAudio = true;
    bool m_openVideo = true;
    bool m_directJoin = false;  // the join under way came from a request from outside
    ParamInfo m_roomParams;
    QMovie* m_loadingMovie = nullptr;
    CPassValidateDlg* m_passwordDialog = nullptr;
    QObject* m_meetingObject = nullptr;  // g_joinMeetingWnd as the sender of its signals
};
