// Floating bar that stands in for the room window while the screen is shared.
#pragma once

#include <QWidget>

class CNumToolButton;
class CTipsDlg;
class QAction;
class QLabel;
class QMenu;
class QToolButton;

class ScreenToolbar : public QWidget {
    Q_OBJECT
public:
    explicit ScreenToolbar(QWidget* parent);
    ~ScreenToolbar() override;

    void setRoomId(const QString& roomId);
    QString roomIdText() const;
    void showScreenTips(const QString& text);
    void moveAnimation(bool show);

    QToolButton* microphoneButton() const { return m_microphone; }
    QToolButton* cameraButton() const { return m_camera; }
    QToolButton* usersButton() const { return m_users; }
    QToolButton* annotationButton() const { return m_annotation; }
    QToolButton* stopShareButton() const { return m_stopShare; }
    CNumToolButton* othersButton() const { return m_others; }
    // The entries of the others button's menu.
    QAction* chatsAction() const { return m_chats; }
    QAction* inviteAction() const { return m_invite; }
    QAction* leaveAction() const { return m_leave; }

private:
    QToolButton* m_microphone;
    QToolButton* m_camera;
    QToolButton* m_users;
    QToolButton* m_annotation;
    QToolButton* m_stopShare;
    CNumToolButton* m_others;
    QAction* m_chats;
    QAction* m_invite;
    QAction* m_leave;
    QMenu* m_menu;
    QLabel* m_roomId;
    CTipsDlg* m_tips = nullptr;
};
