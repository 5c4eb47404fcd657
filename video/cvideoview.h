// One participant's video tile.
#pragma once

#include <QString>
#include <QWidget>
#include <string>

class CVideoView : public QWidget {
    Q_OBJECT
public:
    CVideoView(QWidget* parent, QWidget* owner);

    std::string userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    std::string getDeviceId() const { return m_deviceId; }
    int getSelectState() const { return m_selectState; }
    void setUser(const std::string& userId, const QString& name);
    void setDeviceId(const std::string& deviceId) { m_deviceId = deviceId; }
    void setSelectState(int state) { m_selectState = state; }

private:
    std::string m_userId;
    QString m_userName;
    std::string m_deviceId;
    int m_selectState = 0;
};
