#include "util/Fd.h"

#include <io.h>

namespace tarnwell {

// A descriptor here is one of the C library's, which owns the system handle behind it.
void Fd::reset(int fd) {
    if (fd_ >= 0 && fd_ != fd) ::_close(fd_);
    fd_ = fd;
}

} // namespace tarnwell
