// Leave dialog of the participant: leave or stay; also shows the message of a close from the server.
#pragma once

#include <QDialog>
#include <QPoint>

namespace Ui {
class close_guest;
}

class CCloseGuest : public QDialog {
    Q_OBJECT
public:
    explicit CCloseGuest(QWidget* parent = nullptr);
    ~CCloseGuest() override;

    void setTips(const QString& text);
    QString tips() const;

public slots:
    void slot_clicked_close();
    void slot_cliked_leave();
    void slot_clicked_cancel();
    void hide_cancle();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint dragPos;
    Ui::close_guest* ui;
};
