// Leave dialog of the host: end the meeting for all, leave, or stay.
#pragma once

#include <QDialog>
#include <QPoint>

namespace Ui {
class close_master;
}

class CCloseMaster : public QDialog {
    Q_OBJECT
public:
    explicit CCloseMaster(QWidget* parent = nullptr);
    ~CCloseMaster() override;

public slots:
    void slot_clicked_close();
    void slot_cliked_leave();
    void slot_clicked_cancel();
    void slot_clicked_finished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging = false;
    QPoint dragPos;
    Ui::close_master* ui;
};
