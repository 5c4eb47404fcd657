// Qt meta types of the engine's records, for queued signals.
#pragma once

#include "orv/orvtypes.h"

#include <QMetaType>
#include <string>

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(kovi::orv::MicrophoneStatus)
Q_DECLARE_METATYPE(kovi::orv::CameraStatus)
Q_DECLARE_METATYPE(kovi::orv::UserStatus)
Q_DECLARE_METATYPE(kovi::orv::ConnectionStatus)
Q_DECLARE_METATYPE(kovi::orv::AudioInfo)
Q_DECLARE_METATYPE(kovi::orv::Microphone)
Q_DECLARE_METATYPE(kovi::orv::Speaker)
Q_DECLARE_METATYPE(kovi::orv::Camera)
Q_DECLARE_METATYPE(kovi::orv::User)
Q_DECLARE_METATYPE(kovi::orv::ScreenWindow)
Q_DECLARE_METATYPE(kovi::orv::ScreenStatus)
Q_DECLARE_METATYPE(kovi::orv::Message)
Q_DECLARE_METATYPE(kovi::orv::Whiteboard)
Q_DECLARE_METATYPE(kovi::orv::RoomInfo)
Q_DECLARE_METATYPE(kovi::orv::RoomInfosType)

// Spellings under which the types of cross-thread signals are registered.
using Result = kovi::orv::Result;
using uint32 = kovi::orv::uint32;
