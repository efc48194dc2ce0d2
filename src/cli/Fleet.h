#pragma once

#include "CommandTable.h"
#include "settings/MemorySwitchTable.h"
#include "settings/Profile.h"

#include <string>

namespace tarnwell::cli {

// Profiles: read strictly (kBadUsage with the place and reason), written whole or not at all.
int ReadProfileFile(const std::string& path, Profile& profile);
int WriteProfileFile(const std::string& path, const MemorySwitchTable& table, const ProfileSource& source);

// set --profile: the profile and the printers it goes to, checked before any printer is touched.
int PrepareProfileSet(Invocation& in);
bool IsFleetApply(const Invocation& in);
// The printers of a command that takes several: every --device, then the lines of each --devices
// file (one device URI a line), each read into its link once (in.deviceLinks), none named twice
// however it is spelled. kOk, or kBadUsage after the reason; `command` names the command in it.
int ReadNamedPrinters(Invocation& in, const std::string& command);
// Applies the profile to every printer named at once; 0 only when every printer succeeded.
int RunFleetApply(Invocation& in);

// discover --network RANGE[:PORT] [--force] [--json]
int RunNetworkDiscover(Invocation& in);

// diff A B: any two of a printer (device URI), a profile and a status file.
int PrepareDiff(Invocation& in);
int RunDiff(Invocation& in, Printer*);

} // namespace tarnwell::cli
