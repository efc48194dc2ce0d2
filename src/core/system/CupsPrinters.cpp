#include "system/CupsPrinters.h"

#include "system/PortTakeover.h"

#include <cups/cups.h>

namespace tarnwell {
namespace {

constexpr char kStopped[] = "stopped";
constexpr char kRunning[] = "running";

// Pauses or resumes a queue; true when the spooler agreed.
bool SetQueueRunning(const std::string& name, bool running) {
    ipp_t* request = ippNewRequest(running ? IPP_OP_RESUME_PRINTER : IPP_OP_PAUSE_PRINTER);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    return cupsLastError() <= IPP_STATUS_OK_CONFLICTING;
}

} // namespace

std::vector<CupsPrinters::Queue> CupsPrinters::LocalQueues() {
    static const char* const kAttributes[] = {"printer-name", "device-uri", "printer-state", "printer-type"};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(sizeof kAttributes / sizeof *kAttributes), nullptr, kAttributes);
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::vector<Queue> queues;
    if (!response) return queues;
    Queue current;
    bool remote = false;
    auto finish = [&] {
        if (!current.name.empty() && !remote) queues.push_back(current);
        current = {};
        remote = false;
    };
    for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        const char* name = ippGetName(a);
        if (!name) { // a separator between printers
            finish();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
        const std::string_view n = name;
        if (n == "printer-name") current.name = ippGetString(a, 0, nullptr);
        else if (n == "device-uri") current.deviceUri = ippGetString(a, 0, nullptr);
        else if (n == "printer-state") current.state = ippGetInteger(a, 0);
        else if (n == "printer-type") remote = (ippGetInteger(a, 0) & CUPS_PRINTER_REMOTE) != 0;
    }
    finish();
    ippDelete(response);
    return queues;
}

std::optional<std::string> CupsPrinters::DeviceUriOf(const std::string& queue) {
    for (const Queue& q : LocalQueues())
        if (q.name == queue) return q.deviceUri;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> CupsPrinters::QueuesUsing(const std::string& portName,
                                                                           const std::string& device) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const Queue& q : LocalQueues()) {
        if (QueueUsesDevice(q.deviceUri, portName, device)) found.emplace_back(q.name, q.state == IPP_PSTATE_STOPPED ? kStopped : kRunning);
    }
    return found;
}

bool CupsPrinters::Hold(const std::string& queue) { return SetQueueRunning(queue, false); }

bool CupsPrinters::Release(const std::string& queue, const std::string& saved) {
    return saved == kStopped ? true : SetQueueRunning(queue, true);
}

bool CupsPrinters::WasRunning(const std::string& saved) const { return saved != kStopped; }

} // namespace tarnwell
