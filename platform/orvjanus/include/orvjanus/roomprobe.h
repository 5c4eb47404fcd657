// What the engine over Janus's own tests reach beyond the interfaces.
#pragma once

#include "orv/iroom.h"

namespace orvjanus {

// Closes the room object's sockets to the room service and to Janus as a lost
// connection would; false for a room object of another engine.
bool dropConnections(kovi::orv::IRoom* room);

}  // namespace orvjanus
