/*
 * Closes the descriptor held before taking another, unless both are the same.
 */
#include "util/Fd.h"

#include <unistd.h>

namespace tarnwell {

void Fd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
}

} // namespace tarnwell
