// One-line tip window with a close button that can close itself after a while.
#pragma once

#include <QString>
#include <QWidget>

class QTimer;

namespace Ui {
class TipsDialog;
}

class CTipsDlg : public QWidget {
    Q_OBJECT
public:
    // How long an auto-hiding tip stays.
    static constexpr int kAutoHideMs = 3000;

    explicit CTipsDlg(QWidget* parent = nullptr);
    ~CTipsDlg() override;

    QTimer* timer() const { return m_timer; }
    // The time showTips(msg, true) keeps the tip; kAutoHideMs unless changed.
    int autoHideInterval() const { return m_autoHideMs; }
    void setAutoHideInterval(int ms) { m_autoHideMs = ms; }

public slots:
    void showTips(QString msg, bool bAutoHide = true);
    void close_tips();
    void setCloseBtnVisible(bool bVisible);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::TipsDialog* ui;
    QTimer* m_timer;
    int m_autoHideMs = kAutoHideMs;
};
