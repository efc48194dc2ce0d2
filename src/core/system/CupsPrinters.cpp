/*
 * Talks to the CUPS spooler in IPP requests, through function pointers that LoadCups takes from
 * its library. LocalQueues is the one query; DeviceUriOf and QueuesUsing filter its result, so
 * each call asks the spooler afresh. Hold and Release go through SetQueueRunning, which sends a
 * pause or resume request. The state text that QueuesUsing pairs with a queue is what a caller
 * later hands to Release and WasRunning, so a queue stopped beforehand is not started.
 */
#include "system/CupsPrinters.h"

#include "system/PortTakeover.h"

#include "util/SharedLibrary.h"

#include <cups/cups.h>

namespace tarnwell {
namespace {

// The spooler's library, loaded on first use.
struct CupsCalls {
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsLastError) cupsLastError;
    decltype(&::cupsUser) cupsUser;
    decltype(&::httpAssembleURIf) httpAssembleURIf;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippAddStrings) ippAddStrings;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippFirstAttribute) ippFirstAttribute;
    decltype(&::ippGetGroupTag) ippGetGroupTag;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippGetName) ippGetName;
    decltype(&::ippGetString) ippGetString;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippNextAttribute) ippNextAttribute;
};
// Listed in the order of the fields of CupsCalls. Nothing else here ties a name to its field, so
// add or move an entry in both places.
constexpr const char* kCupsNames[] = {"cupsDoRequest",  "cupsLastError",   "cupsUser",   "httpAssembleURIf",
                                      "ippAddString",   "ippAddStrings",   "ippDelete",  "ippFirstAttribute",
                                      "ippGetGroupTag", "ippGetInteger",   "ippGetName", "ippGetString",
                                      "ippNewRequest",  "ippNextAttribute"};

// The loaded library's calls, or null with the reason in `why`.
const CupsCalls* LoadCups(std::string* why = nullptr) {
    return LoadOnce<CupsCalls>("libcups.so.2", kCupsNames, why);
}

// These words end up in PortTakeover's record file and are compared on the way back. Text other
// than "stopped" counts as running, so a new spelling would make older records start queues that
// were stopped.
constexpr char kStopped[] = "stopped";
constexpr char kRunning[] = "running";

// Pauses or resumes a queue; true when the spooler agreed.
bool SetQueueRunning(const std::string& name, bool running) {
    const CupsCalls* cups = LoadCups();
    if (!cups) return false;
    const CupsCalls& api = *cups;
    ipp_t* request = api.ippNewRequest(running ? IPP_OP_RESUME_PRINTER : IPP_OP_PAUSE_PRINTER);
    char uri[HTTP_MAX_URI];
    // The coding flag percent-encodes the queue name, so "Front Desk" becomes
    // "/printers/Front%20Desk".
    api.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.c_str());
    api.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    api.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     api.cupsUser());
    // cupsDoRequest frees the request itself, so only the response is deleted; ippDelete accepts
    // the null of a failed call.
    api.ippDelete(api.cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    // IPP success codes run from 0 up to this one; errors are larger values.
    return api.cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace

std::vector<CupsPrinters::Queue> CupsPrinters::LocalQueues() {
    const CupsCalls* cups = LoadCups();
    if (!cups) return {};
    const CupsCalls& api = *cups;
    static const char* const kAttributes[] = {"printer-name", "device-uri", "printer-state", "printer-type"};
    ipp_t* request = api.ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    api.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(sizeof kAttributes / sizeof *kAttributes), nullptr, kAttributes);
    ipp_t* response = api.cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::vector<Queue> queues;
    if (!response) return queues;
    Queue current;
    bool remote = false;
    // Closes the printer gathered so far and clears both variables, so that nothing carries over
    // to the next one. Remote queues and groups without a name are dropped.
    auto finish = [&] {
        if (!current.name.empty() && !remote) queues.push_back(current);
        current = {};
        remote = false;
    };
    for (ipp_attribute_t* a = api.ippFirstAttribute(response); a; a = api.ippNextAttribute(response)) {
        const char* name = api.ippGetName(a);
        // The response is one flat list: the attributes of A, a nameless separator, the attributes
        // of B.
        if (!name) { // a separator between printers
            finish();
            continue;
        }
        // The response's own attributes, such as its charset, come in another group and must not
        // be read as a printer's.
        if (api.ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        const std::string_view n = name;
        if (n == "printer-name")
            current.name = api.ippGetString(a, 0, nullptr);
        else if (n == "device-uri")
            current.deviceUri = api.ippGetString(a, 0, nullptr);
        else if (n == "printer-state")
            current.state = api.ippGetInteger(a, 0);
        else if (n == "printer-type")
            remote = (api.ippGetInteger(a, 0) & CUPS_PRINTER_REMOTE) != 0;
    }
    // The last printer has no separator after it. Should one have come, `current` is empty and
    // nothing is added twice.
    finish();
    api.ippDelete(response);
    return queues;
}

std::optional<std::string> CupsPrinters::DeviceUriOf(const std::string& queue) {
    for (const Queue& q : LocalQueues())
        if (q.name == queue) return q.deviceUri;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> CupsPrinters::QueuesUsing(const LinkSettings& link) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const Queue& q : LocalQueues()) {
        // Idle (3) and printing (4) are both saved as running; only 5 is saved as stopped.
        if (QueueUsesDevice(q.deviceUri, link))
            found.emplace_back(q.name, q.state == IPP_PSTATE_STOPPED ? kStopped : kRunning);
    }
    return found;
}

bool CupsPrinters::Hold(const std::string& queue) {
    return SetQueueRunning(queue, false);
}

bool CupsPrinters::Release(const std::string& queue, const std::string& saved) {
    // A queue that was stopped before needs no request, and leaving it so counts as success.
    return saved == kStopped ? true : SetQueueRunning(queue, true);
}

bool CupsPrinters::WasRunning(const std::string& saved) const {
    return saved != kStopped;
}

bool CupsPrinters::Available(std::string* why) const {
    return LoadCups(why) != nullptr;
}

} // namespace tarnwell
