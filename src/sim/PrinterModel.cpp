#include "PrinterModel.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace qtxsim {
namespace {

constexpr uint8_t ESC = 0x1B, GS = 0x1D, FS = 0x1C;

bool IsPinChar(uint8_t c) { return c == '0' || c == '1'; }

} // namespace

std::vector<uint8_t> ParseHex(const std::string& text, bool& ok) {
    std::vector<uint8_t> out;
    std::string digits;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) digits.push_back(c);
    ok = digits.size() % 2 == 0;
    for (size_t i = 0; ok && i < digits.size(); i += 2) {
        unsigned v = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = digits[i + j];
            const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
            if (d < 0) ok = false;
            v = v * 16 + static_cast<unsigned>(std::max(d, 0));
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

bool ParseFault(const std::string& text, Faults& faults, std::string& error) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        error = "a fault is KEY:ACTION, got '" + text + "'";
        return false;
    }
    const std::string key = text.substr(0, colon);
    std::string action = text.substr(colon + 1);
    ReplyFault fault = faults.replies.count(key) ? faults.replies[key] : ReplyFault{};
    // A trailing "*N" limits the fault to the first N requests.
    if (const auto star = action.rfind('*'); star != std::string::npos && star + 1 < action.size()) {
        const std::string count = action.substr(star + 1);
        if (std::all_of(count.begin(), count.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            fault.times = std::atoi(count.c_str());
            action.resize(star);
        }
    }
    const auto eq = action.find('=');
    const std::string verb = action.substr(0, eq);
    const std::string value = eq == std::string::npos ? std::string{} : action.substr(eq + 1);
    bool ok = true;
    if (verb == "silent") fault.silent = true;
    else if (verb == "drop") fault.drop = true;
    else if (verb == "restart") fault.restart = true;
    else if (verb == "prefix") fault.before = ParseHex(value, ok);
    else if (verb == "reply") fault.replace = ParseHex(value, ok);
    else if (verb == "text") {
        std::vector<uint8_t> bytes{0x5F};
        bytes.insert(bytes.end(), value.begin(), value.end());
        bytes.push_back(0);
        fault.replace = bytes;
    } else {
        error = "unknown fault action '" + verb + "'";
        return false;
    }
    if (!ok) {
        error = "bad hexadecimal bytes in '" + text + "'";
        return false;
    }
    faults.replies[key] = fault;
    return true;
}

PrinterModel::PrinterModel() {
    for (int n : {1, 2, 3, 4, 6, 11, 12}) switches_[n] = "00000000";
    switches_[5] = "00000001";
}

std::string PrinterModel::Switch(int n) const {
    const auto it = switches_.find(n);
    return it == switches_.end() ? std::string(8, '0') : it->second;
}

void PrinterModel::SetSwitch(int n, const std::string& pins) {
    if (pins.size() == 8 && std::all_of(pins.begin(), pins.end(), [](char c) { return IsPinChar(c); }))
        switches_[n] = pins;
}

void PrinterModel::ClearLogs() {
    events_.clear();
    received_.clear();
    printData_.clear();
}

void PrinterModel::Feed(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        received_.push_back(bytes[i]);
        pending_.push_back(bytes[i]);
        if (faults.dropAfterBytes >= 0 && static_cast<long>(received_.size()) >= faults.dropAfterBytes) {
            dropRequested = true;
            pending_.clear();
            return;
        }
    }
    size_t taken;
    while (!pending_.empty() && (taken = ParseOne()) > 0) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(taken));
        if (restarting_) {
            // Whatever came in behind the command that restarted the printer is lost.
            restarting_ = false;
            pending_.clear();
        }
    }
}

size_t PrinterModel::TakeOutput(uint8_t* buffer, size_t size) {
    const size_t n = std::min(size, output_.size());
    std::copy_n(output_.begin(), n, buffer);
    output_.erase(output_.begin(), output_.begin() + static_cast<long>(n));
    return n;
}

void PrinterModel::Print(uint8_t byte) { printData_.push_back(byte); }

void PrinterModel::Restart() {
    userMode_ = false;
    ++restarts_;
    restarting_ = true;
    output_.clear();
    events_.push_back("restart");
}

void PrinterModel::Reply(const std::string& request, std::vector<uint8_t> bytes) {
    events_.push_back("request " + request);
    if (faults.silent) return;
    const auto it = faults.replies.find(request);
    if (it != faults.replies.end()) {
        int& uses = faultUses_[request];
        const ReplyFault& f = it->second;
        if (f.times < 0 || uses < f.times) {
            ++uses;
            if (f.drop) {
                dropRequested = true;
                return;
            }
            if (f.restart) {
                Restart();
                return;
            }
            if (f.silent) return;
            output_.insert(output_.end(), f.before.begin(), f.before.end());
            if (f.replace) bytes = *f.replace;
        }
    }
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void PrinterModel::TextReply(const std::string& request, const std::string& text) {
    std::vector<uint8_t> bytes{0x5F};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0x00);
    Reply(request, std::move(bytes));
}

size_t PrinterModel::ParseOne() {
    const auto& p = pending_;
    const size_t have = p.size();
    const uint8_t b0 = p[0];
    auto need = [&](size_t n) { return have >= n; };

    if (b0 == ESC) {
        if (!need(2)) return 0;
        switch (p[1]) {
        case '@':
            events_.push_back("init");
            return 2;
        case '=':
            if (!need(3)) return 0;
            events_.push_back("select " + std::to_string(p[2]));
            return 3;
        case 'J':
            if (!need(3)) return 0;
            events_.push_back("feed " + std::to_string(p[2]));
            return 3;
        case '9':
            if (!need(3)) return 0;
            events_.push_back(p[2] == 5 ? "print-codepage" : p[2] == 6 ? "print-status" : "esc9 " + std::to_string(p[2]));
            return 3;
        case 't': case '!': case 'E': case '-': case 'a': case '3':
            if (!need(3)) return 0;
            events_.push_back(std::string("esc ") + static_cast<char>(p[1]) + " " + std::to_string(p[2]));
            return 3;
        case '2':
            events_.push_back("esc 2");
            return 2;
        case 'p':
            if (!need(5)) return 0;
            events_.push_back("drawer " + std::to_string(p[2]));
            return 5;
        default:
            Print(b0);
            return 1;
        }
    }
    if (b0 == GS) {
        if (!need(2)) return 0;
        switch (p[1]) {
        case 'a':
            if (!need(3)) return 0;
            events_.push_back("asb " + std::to_string(p[2]));
            return 3;
        case 'I': {
            if (!need(3)) return 0;
            switch (p[2]) {
            case 0x03: Reply("version", {identity.versionByte}); break;
            case 0x41: TextReply("firmware", identity.firmware); break;
            case 0x42: TextReply("maker", identity.maker); break;
            case 0x43: TextReply("model", identity.model); break;
            case 0x45: TextReply("language", identity.language); break;
            default: events_.push_back("request gs-i " + std::to_string(p[2])); break;
            }
            return 3;
        }
        case 'V':
            if (!need(3)) return 0;
            if (p[2] == 65 || p[2] == 66) {
                if (!need(4)) return 0;
                events_.push_back("cut");
                return 4;
            }
            events_.push_back("cut");
            return 3;
        case '(': {
            if (!need(5)) return 0;
            const size_t len = p[3] | (static_cast<size_t>(p[4]) << 8);
            if (!need(5 + len)) return 0;
            const uint8_t* d = p.data() + 5;
            if (p[2] == 'E' && len >= 1) {
                const uint8_t fn = d[0];
                if (fn == 1 && len == 3 && d[1] == 'I' && d[2] == 'N') {
                    userMode_ = true;
                    events_.push_back("enter-user-mode");
                    Reply("usermode", {0x37, 0x20, 0x00});
                } else if (fn == 2 && len == 4 && d[1] == 'O' && d[2] == 'U' && d[3] == 'T') {
                    events_.push_back("end-user-mode");
                    if (userMode_) Restart();
                } else if (fn == 3 && len >= 2) {
                    // a n c8..c1 for one switch
                    const int n = d[1];
                    std::string chars(reinterpret_cast<const char*>(d + 2), std::min<size_t>(len - 2, 8));
                    events_.push_back("write-switch " + std::to_string(n) + " " + chars);
                    if (userMode_ && chars.size() == 8) {
                        std::string current = Switch(n);
                        for (size_t i = 0; i < 8; ++i)
                            if (IsPinChar(static_cast<uint8_t>(chars[i]))) current[i] = chars[i];
                        switches_[n] = current;
                    }
                } else if (fn == 4 && len == 2) {
                    const int n = d[1];
                    const std::string pins = Switch(n);
                    std::vector<uint8_t> reply{0x37, 0x21};
                    reply.insert(reply.end(), pins.begin(), pins.end());
                    reply.push_back(0x00);
                    Reply("switch" + std::to_string(n), std::move(reply));
                } else {
                    events_.push_back("gs-(-e " + std::to_string(fn));
                }
            } else if (p[2] == 'A' && len == 2) {
                events_.push_back("test-print " + std::to_string(d[0]) + " " + std::to_string(d[1]));
            } else {
                events_.push_back(std::string("gs-( ") + static_cast<char>(p[2]));
            }
            return 5 + len;
        }
        default:
            Print(b0);
            return 1;
        }
    }
    if (b0 == FS && need(2) && p[1] == 'p') {
        if (!need(4)) return 0;
        events_.push_back("nv-image " + std::to_string(p[2]));
        return 4;
    }
    if (b0 == FS && !need(2)) return 0;
    Print(b0);
    return 1;
}

std::string PrinterModel::SaveState() const {
    std::ostringstream out;
    for (const auto& [n, pins] : switches_) out << n << '=' << pins << '\n';
    return out.str();
}

bool PrinterModel::LoadState(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    bool ok = true;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (line.empty()) continue;
        if (eq == std::string::npos) {
            ok = false;
            continue;
        }
        const int n = std::atoi(line.substr(0, eq).c_str());
        const std::string pins = line.substr(eq + 1);
        if (n <= 0 || pins.size() != 8) {
            ok = false;
            continue;
        }
        SetSwitch(n, pins);
    }
    return ok;
}

} // namespace qtxsim
