// Small pieces shared by the writer and the reader.
#pragma once

#include <string>

namespace orvmedia {

// libav's text for an error code.
std::string averror(int code);

// Keeps libav's own messages to errors (once per process).
void quietLibav();

}  // namespace orvmedia
