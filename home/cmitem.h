// One scheduled class in the home window's class list: date, time span, topic and
// room id, and under the pointer the button that starts (own class) or joins it.
#pragma once

#include "home/citembase.h"
#include "webclient/replyrecords.h"

namespace Ui {
class mylistItem;
}

class Cmitem : public CitemBase {
    Q_OBJECT
public:
    explicit Cmitem(InviteMeetingInfo info);
    ~Cmitem() override;

    const InviteMeetingInfo& meeting() const { return m_info; }
    Ui::mylistItem* form() const { return ui; }

signals:
    void sig_start_meeting(InviteMeetingInfo sif);
    void sig_join_meeting(InviteMeetingInfo sif);

public slots:
    void slot_start_meeting();
    void slot_join_meeting();
    void setOwnedMeeting(bool bOwned);
    void showButtons(bool show);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Ui::mylistItem* ui;
    InviteMeetingInfo m_info;
};
