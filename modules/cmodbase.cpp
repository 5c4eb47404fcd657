/*
 * Gives the module pages their link to the room and registers the engine types their signals
 * carry. The slots of a page ask checkWorking() before acting on an engine event.
 */
#include "modules/cmodbase.h"

#include "shell/enginetypes.h"

#include <QDebug>
#include <QMetaType>

void register_module_meta_types()
{
    // Queued string-based connections look a type up by the name written in the signal's
    // signature, so a signature spelled differently needs its own registration.
    qRegisterMetaType<kovi::orv::Result>("Result");
    qRegisterMetaType<kovi::orv::uint32>("uint32");
    qRegisterMetaType<kovi::String>("kovi::String");
    qRegisterMetaType<kovi::UserId>("kovi::UserId");
    qRegisterMetaType<kovi::DeviceId>("kovi::DeviceId");
    qRegisterMetaType<kovi::orv::MicrophoneStatus>("kovi::orv::MicrophoneStatus");
    qRegisterMetaType<kovi::orv::AudioInfo>("kovi::orv::AudioInfo");
    qRegisterMetaType<kovi::orv::Microphone>("Microphone");
    qRegisterMetaType<kovi::orv::Speaker>("Speaker");
    qRegisterMetaType<kovi::orv::User>("kovi::orv::User");
    qRegisterMetaType<kovi::orv::UserStatus>("kovi::orv::UserStatus");
    qRegisterMetaType<kovi::orv::Message>("kovi::orv::Message");
    qRegisterMetaType<kovi::orv::ScreenWindow>("kovi::orv::ScreenWindow");
    qRegisterMetaType<kovi::orv::ScreenStatus>("kovi::orv::ScreenStatus");
}

// The cast gives null when the parent is no page host, so pages must allow for a null _room_wnd.
CModBase::CModBase(QWidget* roomWnd) : QWidget(roomWnd), _room_wnd(dynamic_cast<IRoomPageHost*>(roomWnd))
{
}

bool CModBase::checkWorking(const char* slotName) const
{
    // A page without a host counts as not working.
    const bool working = _room_wnd && _room_wnd->is_working();
    if (!working)
        qDebug() << slotName << " return; _room_wnd.is_working() " << working;
    return working;
}
