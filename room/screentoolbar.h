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

    QToolButton* button(const char* objectName) const;
    CNumToolButton* othersButton() const { return m_others; }
    QAction* action(const char* objectName) const;

private:
    CNumToolButton* m_others;
    QMenu* m_menu;
    QLabel* m_roomId;
    CTipsDlg* m_tips = nullptr;
};
