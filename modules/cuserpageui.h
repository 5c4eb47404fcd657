// One participant list: docked in the frame or shown as its own window.
#pragma once

#include <QString>
#include <QWidget>

class CUserPageUi : public QWidget {
    Q_OBJECT
public:
    explicit CUserPageUi(QWidget* parent = nullptr);

    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text) { m_searchText = text; }
    bool isSearchVisible() const { return m_searchVisible; }
    void setSearchVisible(bool visible) { m_searchVisible = visible; }
    void setCombined(bool combined) { m_combined = combined; }
    bool isCombined() const { return m_combined; }
    void setMasterUid(const QString& hostId) { m_hostId = hostId; }
    QString masterUid() const { return m_hostId; }
    void setSelfIsHost(bool host) { m_selfIsHost = host; }

public slots:
    // Lowers the own raised hand; nothing on the host's client.
    void slot_putdown();

signals:
    void sig_putdown();

private:
    QString m_searchText;
    QString m_hostId;
    bool m_searchVisible = false;
    bool m_combined = false;
    bool m_selfIsHost = false;
};
