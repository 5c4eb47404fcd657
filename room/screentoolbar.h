// Floating bar that stands in for the room window while the own screen is
// shared: the room controls on an upper strip that slides away when the pointer
// rests, and a lower strip with the room id, the recording light and the stop
// button that stays in view and brings the bar back.
#pragma once

#include <QTime>
#include <QWidget>

class CNumToolButton;
class CTipsDlg;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPropertyAnimation;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TrackingWidget;

class ScreenToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 90;
    static constexpr int kButtonWidth = 50;    // initial width per tool button
    static constexpr int kIdleMs = 6000;       // without movement over the upper strip, slide up
    static constexpr int kHoverMs = 1000;      // a movement over the lower strip younger than this slides down
    static constexpr int kVisibleWhenUp = 30;  // what stays in view when slid up
    static constexpr int kAnimationMs = 1500;
    static constexpr int kPollMs = 600;
    static constexpr int kBlinkMs = 1000;

    explicit ScreenToolbar(QWidget* parent);
    ~ScreenToolbar() override;

    void setRoomId(const QString& id);
    QString roomIdText() const;
    // The screen the bar sits on; an index beyond the screens gives screen 0.
    void setScreen(int index);
    int screenIndex() const { return m_screen; }
    void setRecording(bool on);
    bool isRecording() const { return m_blinkTimer != 0; }
    void moveAnimation(bool show);
    void showScreenTips(const QString& text);

    QToolButton* microphoneButton() const { return m_microphone; }
    QToolButton* cameraButton() const { return m_camera; }
    QToolButton* usersButton() const { return m_users; }
    QToolButton* annotationButton() const { return m_annotation; }
    QToolButton* stopShareButton() const { return m_stopShare; }
    CNumToolButton* othersButton() const { return m_others; }
    QPushButton* recordingTip() const { return m_recordingTip; }
    // The entries of the others button's menu.
    QMenu* othersMenu() const { return m_menu; }
    QAction* chatsAction() const { return m_chats; }
    QAction* inviteAction() const { return m_invite; }
    QAction* leaveAction() const { return m_leave; }
    TrackingWidget* upperStrip() const { return m_up; }
    TrackingWidget* lowerStrip() const { return m_down; }
    QPropertyAnimation* animation() const { return m_animation; }
    CTipsDlg* tipWindow() const { return m_tips; }

    // Slid down (or sliding down).
    bool isShown() const { return m_shown; }
    // The clocks of the last movement over the upper and the lower strip.
    QTime* activeClock() { return &m_lastActive; }
    QTime* hoverClock() { return &m_lastHover; }
    int pollTimerId() const { return m_pollTimer; }
    int blinkTimerId() const { return m_blinkTimer; }

public slots:
    void show();
    void hide();
    void slot_createMemu();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void buildUi();
    QToolButton* addToolButton(const char* objectName, const QString& text, bool checkable);
    QAction* addMenuAction(const char* objectName, const QString& text);
    QRect screenGeometry() const;
    int centerX() const;

    QVBoxLayout* m_mainLayout = nullptr;
    TrackingWidget* m_up = nullptr;
    QHBoxLayout* m_upLayout = nullptr;
    QToolButton* m_microphone = nullptr;
    QToolButton* m_camera = nullptr;
    QToolButton* m_users = nullptr;
    QToolButton* m_annotation = nullptr;
    CNumToolButton* m_others = nullptr;
    int m_toolButtons = 0;
    QMenu* m_menu = nullptr;
    QAction* m_chats = nullptr;
    QAction* m_invite = nullptr;
    QAction* m_leave = nullptr;
    TrackingWidget* m_down = nullptr;
    QHBoxLayout* m_downLayout = nullptr;
    QLabel* m_roomId = nullptr;
    QToolButton* m_stopShare = nullptr;
    QPushButton* m_recordingTip = nullptr;
    CTipsDlg* m_tips = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    QTime m_lastActive;
    QTime m_lastHover;
    int m_pollTimer = 0;
    int m_blinkTimer = 0;
    bool m_shown = false;
    int m_screen = 0;
};
