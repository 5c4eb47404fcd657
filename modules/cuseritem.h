// One row of a participant list: avatar letter, name with role marks, microphone,
// camera and raised-hand icons, and the buttons shown while the mouse is over it.
#pragma once

#include "orv/orvtypes.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace Ui {
class useritem;
}

// The name text of a row: the name with the own and host marks.
QString user_row_text(const std::string& userName, bool self, bool master);
// A row image by path, decoded once per process.
QPixmap row_pixmap(const QString& path);

class CUserItem : public QWidget {
    Q_OBJECT
public:
    explicit CUserItem(kovi::orv::User user, QWidget* parent = nullptr);
    ~CUserItem() override;

    QString userId() const;
    kovi::orv::User user() const { return m_user; }
    // The name is redrawn only by updateDisplayName.
    void setUser(kovi::orv::User user) { m_user = std::move(user); }

    bool isMaster() const { return m_isMaster; }
    void setMaster(bool master) { m_isMaster = master; }
    bool isSelf() const { return m_isSelf; }
    void setSelf(bool self) { m_isSelf = self; }

    void updateDisplayName();
    void setFlagStyle(const QString& style);
    QString flagStyle() const { return m_flagStyle; }
    // The whole name text; the label shows it cut to its width.
    QString nameText() const;

    void setMicrophoneOn(bool on);
    bool isMicrophoneOn() const { return m_microphoneOn; }
    void setCameraOn(bool on);
    bool isCameraOn() const { return m_cameraOn; }
    void setAudioPixmap(const QPixmap& pixmap);
    void setHandRaised(bool raised);
    bool isHandRaised() const;
    void setVideoIconVisible(bool visible);

    // hostView: the local participant is the host (the put-down button may show).
    void showHoverButtons(bool show, bool hostView);

public slots:
    void slot_renameUser();
    void slot_putdownUser();
    void slot_more();

signals:
    void sig_putdownUser(QString& uid);
    void sig_renameUser(QString& uid);
    void sig_listItemEntered(CUserItem* item);
    void sig_userItemMenu(QString& uid);

protected:
    bool event(QEvent* event) override;

private:
    QPushButton* createHoverButton(const char* name, const QString& text, const char* slot);
    void showName();

    Ui::useritem* ui;
    kovi::orv::User m_user;
    QPushButton* m_putdownButton = nullptr;
    QPushButton* m_renameButton = nullptr;
    QPushButton* m_moreButton = nullptr;
    bool m_isMaster = false;
    bool m_isSelf = false;
    bool m_cameraOn = false;
    bool m_microphoneOn = false;
    QString m_flagStyle;
    QString m_nameText;
};
