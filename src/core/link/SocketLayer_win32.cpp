#include "link/SocketLayer.h"

// The sockets header comes before the system header, which would bring in an older one.
#include <winsock2.h>
// after winsock2.h
#include <windows.h>

namespace tarnwell {

std::optional<SocketLayerError> StartSocketLayer() {
    WSADATA data;
    // A failed start tells its reason in the result: there is no socket layer to ask.
    if (const int error = WSAStartup(MAKEWORD(2, 2), &data); error != 0)
        return SocketLayerError{error, static_cast<int>(GetLastError())};
    return std::nullopt;
}

} // namespace tarnwell
