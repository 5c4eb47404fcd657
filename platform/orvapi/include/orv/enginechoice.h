// Which engine serves the program: the in-process engine, or the engine over a media
// server when the room server the web service names is such a server's address.
#pragma once

#include "orv/orvtypes.h"

namespace kovi {
namespace orv {

// True for a room server address that names a media server ("ws://" or "wss://",
// any letter case of the scheme); every other address keeps the in-process engine.
bool isMediaServerAddress(const String& roomServer);

// Chooses the engine for the room server address: IORVEngine::Instance() and
// IRoom::obtain answer from it from now on. Rooms obtained earlier keep their own
// engine. Returns whether the choice changed.
bool chooseEngineFor(const String& roomServer);

}  // namespace orv
}  // namespace kovi
