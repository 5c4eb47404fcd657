// Base of every module page: a hidden widget tied to its room through the room's
// page interface.
#pragma once

#include "modules/iroompagehost.h"

#include <QWidget>

// Registers the engine types of the module pages' cross-thread signals under the
// names their signatures spell; safe to call more than once.
void register_module_meta_types();

class CModBase : public QWidget {
    Q_OBJECT
public:
    // roomWnd is the parent and, when it is a room, the page's host.
    explicit CModBase(QWidget* roomWnd);

    // Called on every registered page after a successful join.
    virtual void onRoomJoined() {}
    // Called on every registered page when the room has been left.
    virtual void onRoomLeft() {}

    IRoomPageHost* roomWindow() const { return _room_wnd; }

protected:
    // For the slots that act on engine events: true while the room window works;
    // otherwise writes the drop line for the slot and gives false.
    bool checkWorking(const char* slotName) const;

    IRoomPageHost* _room_wnd;
};
