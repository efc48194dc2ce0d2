/*
 * Takes HOME when it is an absolute path, else the user's entry in the password database.
 */
#include "util/DialogFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnwell {

std::string DocumentsFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
    return {};
}

} // namespace tarnwell
