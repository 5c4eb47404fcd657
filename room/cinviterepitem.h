// One line of the invitation results: when a device was invited, its name and how
// the invitation stands (inviting, succeeded, failed with a code or by timing out).
#pragma once

#include <QListWidgetItem>
#include <QString>

class QLabel;
class QListWidget;
class QTime;

// When a device was invited, as its line shows it: "aph:mm:ss" in Chinese
// ("下午10:01:33"), whatever the system's locale is.
QString invite_time_text(const QTime& time);

class CInviteRepItem : public QListWidgetItem {
public:
    enum State { Inviting = 0, Succeeded = 1, Failed = 2 };
    // The code of an invitation that got no answer in time.
    static constexpr int kTimeoutCode = -1;

    // Added at the end of list, showing "邀请中...".
    CInviteRepItem(QListWidget* list, const QString& deviceId, const QString& deviceName);

    // message: the service's words for a refusal; shown instead of the code when given.
    void setResult(int state, int code, const QString& message = QString());
    void updateView();

    QString deviceId() const { return m_deviceId; }
    QString deviceName() const { return m_deviceName; }
    int state() const { return m_state; }
    int errorCode() const { return m_errorCode; }
    QLabel* label() const { return m_label; }
    // The line as shown (rich text).
    QString text() const;

private:
    QLabel* m_label = nullptr;
    QString m_deviceId;
    QString m_deviceName;
    QString m_time;
    int m_errorCode = 0;
    QString m_errorMessage;
    int m_state = Inviting;
};
