#pragma once

#include <optional>

namespace tarnwell {

// Why the socket layer could not be started: its own error code and the system's.
struct SocketLayerError {
    int socketError = 0;
    int systemError = 0;
};

// Starts the platform's socket layer for the whole program, once, before any network link is
// made. Nothing needs starting on Linux.
std::optional<SocketLayerError> StartSocketLayer();

} // namespace tarnwell
