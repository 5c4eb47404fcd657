// Types the room window and its pages both speak: kept apart from either side so
// that neither has to include the other.
#pragma once

#include <functional>
#include <map>
#include <string>

// Audio levels of one sample, loudest first, each level with the first user reported at it.
using LecturerLevels = std::map<int, std::string, std::greater<int>>;
