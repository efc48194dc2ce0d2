#include "link/SocketLayer.h"

namespace tarnwell {

// Sockets are part of the system here; a send to a printer that hung up uses MSG_NOSIGNAL.
std::optional<SocketLayerError> StartSocketLayer() {
    return std::nullopt;
}

} // namespace tarnwell
