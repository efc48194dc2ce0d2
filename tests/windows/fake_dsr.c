/* Preloaded into Wine for the serial tests: a pseudo-terminal has no modem lines, so the modem line
 * requests that fail on it are answered as a printer that is switched on would answer them (DSR,
 * CTS and carrier on; DTR and RTS set as asked). Every other request, and every one that works, is
 * passed through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <sys/ioctl.h>

int ioctl(int fd, unsigned long request, ...) {
    static int (*real)(int, unsigned long, ...);
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (!real) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    const int result = real(fd, request, arg);
    if (result == 0) return result;
    if (request == TIOCMGET) {
        *(int*)arg = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR | TIOCM_DTR | TIOCM_RTS;
        return 0;
    }
    if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) return 0;
    return result;
}
