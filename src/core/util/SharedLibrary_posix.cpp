/*
 * Wraps dlopen and dlsym: Symbol finds nothing until Open has succeeded, and a repeated Open keeps
 * the first handle.
 */
#include "util/SharedLibrary.h"

#include <dlfcn.h>

namespace tarnwell {

bool SharedLibrary::Open(const char* name, std::string& why) {
    if (handle_) return true;
    // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps
    // the symbols out of other libraries' lookups.
    handle_ = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* error = ::dlerror();
        why = std::string(name) + " cannot be loaded: " + (error ? error : "not found");
    }
    return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name, std::string& why) const {
    void* address = handle_ ? ::dlsym(handle_, name) : nullptr;
    if (!address) why = std::string("the system library lacks ") + name;
    return address;
}

} // namespace tarnwell
