/*
 * Cuts a printer's byte stream into frames of text, single control bytes, whole commands and
 * unknown sequences, and hands each to a handler. Feed runs Process, which gives text and controls
 * out directly and collects a command's bytes through TakeCommandBytes. Measure looks the command
 * up in CommandTable and, from its form, chooses how the rest is read: to a known total, to a
 * terminator, or in segments. The state lives in members, so a command may be spread over several
 * Feed calls. A frame's bytes are on loan for the handler's call only.
 */
#include "CommandFramer.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qtxsim {
namespace {

// Lies outside 0-255, so no real third byte can be taken for it.
constexpr int16_t Any = -1;

// Barcode data of the GS k forms ended by NUL, at most this many bytes.
constexpr size_t kBarcodeDataMax = 255;
// ESC D takes at most 32 tab positions.
constexpr size_t kTabStopsMax = 32;
// GS C ;: five numbers of at most five digits, each ended by ';'.
constexpr size_t kCounterFields = 5;
// With the field count this bounds the data at 5 * (5 + 1) = 30 bytes.
constexpr size_t kCounterDigits = 5;
// The font stream's header: FS l "dsX" t nL nH and seven more bytes.
constexpr size_t kFontHeader = 15;
// 64 bits wide, so the multiplication by the block count is done in 64 bits too.
constexpr uint64_t kFontBlock = 256;
// GS D: nine header bytes, then the bitmap whose bytes 2-5 give its size.
constexpr size_t kBmpHeader = 9;

} // namespace

// Each row gives prefix, second byte, third byte or Any, form, header size, offset of the length
// field (0 where the form uses none) and name. Rows that share prefix and second byte must stay
// next to each other, because Measure walks forward from the first of them and stops at the first
// row that differs.
const std::vector<CommandShape>& CommandTable() {
    using F = Form;
    // Built once and kept for the program's life, so the shape pointers given out in frames stay
    // valid.
    static const std::vector<CommandShape> table{
        // Real-time commands.
        {DLE, 0x04, Any, F::RealTime, 3, 0, "DLE EOT"},
        {DLE, 0x05, Any, F::Fixed, 3, 0, "DLE ENQ"},
        {DLE, 0x14, Any, F::RealTimeDc4, 3, 0, "DLE DC4"},
        // ESC
        {ESC, FF, Any, F::Fixed, 2, 0, "ESC FF"},
        {ESC, ' ', Any, F::Fixed, 3, 0, "ESC SP"},
        {ESC, '!', Any, F::Fixed, 3, 0, "ESC !"},
        {ESC, '$', Any, F::Fixed, 4, 0, "ESC $"},
        {ESC, '%', Any, F::Fixed, 3, 0, "ESC %"},
        {ESC, '&', Any, F::UserChars, 5, 0, "ESC &"},
        {ESC, '(', Any, F::Len16, 5, 3, "ESC ("},
        {ESC, '*', Any, F::ColumnImage, 5, 0, "ESC *"},
        {ESC, '-', Any, F::Fixed, 3, 0, "ESC -"},
        {ESC, '2', Any, F::Fixed, 2, 0, "ESC 2"},
        {ESC, '3', Any, F::Fixed, 3, 0, "ESC 3"},
        {ESC, '4', Any, F::Fixed, 3, 0, "ESC 4"}, // ESC 4 n: italic on (n 1) or off (n 0)
        {ESC, '9', Any, F::Fixed, 3, 0, "ESC 9"},
        {ESC, '<', Any, F::Fixed, 2, 0, "ESC <"},
        {ESC, '=', Any, F::Fixed, 3, 0, "ESC ="},
        {ESC, '?', Any, F::Fixed, 3, 0, "ESC ?"},
        {ESC, '@', Any, F::Fixed, 2, 0, "ESC @"},
        {ESC, 'B', Any, F::Fixed, 4, 0, "ESC B"},
        {ESC, 'D', Any, F::TabStops, 2, 0, "ESC D"},
        {ESC, 'E', Any, F::Fixed, 3, 0, "ESC E"},
        {ESC, 'G', Any, F::Fixed, 3, 0, "ESC G"},
        {ESC, 'J', Any, F::Fixed, 3, 0, "ESC J"},
        {ESC, 'K', Any, F::Fixed, 3, 0, "ESC K"},
        {ESC, 'L', Any, F::Fixed, 2, 0, "ESC L"},
        {ESC, 'M', Any, F::Fixed, 3, 0, "ESC M"},
        {ESC, 'R', Any, F::Fixed, 3, 0, "ESC R"},
        {ESC, 'S', Any, F::Fixed, 2, 0, "ESC S"},
        {ESC, 'T', Any, F::Fixed, 3, 0, "ESC T"},
        {ESC, 'U', Any, F::Fixed, 3, 0, "ESC U"},
        {ESC, 'V', Any, F::Fixed, 3, 0, "ESC V"},
        {ESC, 'W', Any, F::Fixed, 10, 0, "ESC W"},
        {ESC, 'Z', Any, F::Len16, 7, 5, "ESC Z"}, // m n k dL dH and the code's data
        {ESC, '\\', Any, F::Fixed, 4, 0, "ESC \\"},
        {ESC, 'a', Any, F::Fixed, 3, 0, "ESC a"},
        {ESC, 'c', Any, F::Fixed, 4, 0, "ESC c"},
        {ESC, 'd', Any, F::Fixed, 3, 0, "ESC d"},
        {ESC, 'e', Any, F::Fixed, 3, 0, "ESC e"},
        {ESC, 'i', Any, F::Fixed, 2, 0, "ESC i"},
        {ESC, 'm', Any, F::Fixed, 2, 0, "ESC m"},
        {ESC, 'p', Any, F::Fixed, 5, 0, "ESC p"},
        {ESC, 'r', Any, F::Fixed, 3, 0, "ESC r"},
        {ESC, 't', Any, F::Fixed, 3, 0, "ESC t"},
        {ESC, 'u', Any, F::Fixed, 3, 0, "ESC u"},
        {ESC, 'v', Any, F::Fixed, 2, 0, "ESC v"},
        {ESC, '{', Any, F::Fixed, 3, 0, "ESC {"},
        // GS
        {GS, '!', Any, F::Fixed, 3, 0, "GS !"},
        {GS, '$', Any, F::Fixed, 4, 0, "GS $"},
        {GS, '(', Any, F::Len16, 5, 3, "GS ("},
        {GS, '*', Any, F::Defined, 4, 0, "GS *"},
        {GS, '/', Any, F::Fixed, 3, 0, "GS /"},
        {GS, '8', 'L', F::Len32, 7, 3, "GS 8 L"},
        {GS, ':', Any, F::Fixed, 2, 0, "GS :"},
        {GS, 'B', Any, F::Fixed, 3, 0, "GS B"},
        {GS, 'C', '0', F::Fixed, 5, 0, "GS C 0"},
        {GS, 'C', '1', F::Fixed, 9, 0, "GS C 1"},
        {GS, 'C', '2', F::Fixed, 5, 0, "GS C 2"},
        {GS, 'C', ';', F::Counter, 3, 0, "GS C ;"},
        {GS, 'D', Any, F::Bmp, 9, 0, "GS D"},
        {GS, 'E', Any, F::Fixed, 3, 0, "GS E"},
        {GS, 'H', Any, F::Fixed, 3, 0, "GS H"},
        {GS, 'I', Any, F::Fixed, 3, 0, "GS I"},
        {GS, 'L', Any, F::Fixed, 4, 0, "GS L"},
        {GS, 'P', Any, F::Fixed, 4, 0, "GS P"},
        {GS, 'Q', '0', F::Raster, 8, 0, "GS Q 0"},
        {GS, 'T', Any, F::Fixed, 3, 0, "GS T"},
        {GS, 'V', Any, F::Cut, 3, 0, "GS V"},
        {GS, 'W', Any, F::Fixed, 4, 0, "GS W"},
        {GS, 'Z', Any, F::Fixed, 3, 0, "GS Z"},
        {GS, '\\', Any, F::Fixed, 4, 0, "GS \\"},
        {GS, '^', Any, F::Fixed, 5, 0, "GS ^"},
        {GS, 'a', Any, F::Fixed, 3, 0, "GS a"},
        {GS, 'b', Any, F::Fixed, 3, 0, "GS b"},
        {GS, 'c', Any, F::Fixed, 2, 0, "GS c"},
        {GS, 'f', Any, F::Fixed, 3, 0, "GS f"},
        {GS, 'g', '0', F::Fixed, 6, 0, "GS g 0"},
        {GS, 'g', '2', F::Fixed, 6, 0, "GS g 2"},
        {GS, 'h', Any, F::Fixed, 3, 0, "GS h"},
        {GS, 'j', Any, F::Fixed, 3, 0, "GS j"},
        {GS, 'k', Any, F::Barcode, 3, 0, "GS k"},
        {GS, 'r', Any, F::Fixed, 3, 0, "GS r"},
        {GS, 'v', '0', F::Raster, 8, 0, "GS v 0"},
        {GS, 'w', Any, F::Fixed, 3, 0, "GS w"},
        {GS, 'z', '0', F::Fixed, 5, 0, "GS z 0"},
        // FS
        {FS, '!', Any, F::Fixed, 3, 0, "FS !"},
        {FS, '&', Any, F::Fixed, 2, 0, "FS &"},
        {FS, '(', Any, F::Len16, 5, 3, "FS ("},
        {FS, '-', Any, F::Fixed, 3, 0, "FS -"},
        {FS, '.', Any, F::Fixed, 2, 0, "FS ."},
        {FS, '2', Any, F::Fixed, 76, 0, "FS 2"}, // c1 c2 and a 24 x 24 dot character
        {FS, '?', Any, F::Fixed, 4, 0, "FS ?"},
        {FS, 'C', Any, F::Fixed, 3, 0, "FS C"},
        {FS, 'S', Any, F::Fixed, 4, 0, "FS S"},
        {FS, 'W', Any, F::Fixed, 3, 0, "FS W"},
        {FS, 'g', '1', F::Len16, 10, 8, "FS g 1"},
        {FS, 'g', '2', F::Fixed, 10, 0, "FS g 2"},
        {FS, 'l', Any, F::FontStream, kFontHeader, 0, "FS l"},
        {FS, 'p', Any, F::Fixed, 4, 0, "FS p"},
        {FS, 'q', Any, F::NvImages, 3, 0, "FS q"},
    };
    return table;
}

namespace {

// Serves both as the row number in FirstEntries and as Process's test for a byte that opens a
// command.
int PrefixIndex(uint8_t b) {
    switch (b) {
    case DLE:
        return 0;
    case ESC:
        return 1;
    case FS:
        return 2;
    case GS:
        return 3;
    default:
        return -1;
    }
}

// The first table entry for each prefix and second byte; -1 for none.
const std::array<std::array<int16_t, 256>, 4>& FirstEntries() {
    static const auto index = [] {
        std::array<std::array<int16_t, 256>, 4> a{};
        // Zero is a valid table index, so the zeroed rows must be filled with -1 to mean none.
        for (auto& row : a)
            row.fill(-1);
        const auto& table = CommandTable();
        // Runs backwards so that the earliest row is written last and wins: GS C ends up pointing
        // at "GS C 0", from where Measure can reach 1, 2 and ';'.
        for (size_t i = table.size(); i-- > 0;)
            a[static_cast<size_t>(PrefixIndex(table[i].prefix))][table[i].code] = static_cast<int16_t>(i);
        return a;
    }();
    return index;
}

// Low byte first: 0x10 0x02 gives 0x0210, which is 528.
uint32_t Le16(const uint8_t* p) {
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
}
// Returns 64 bits so that adding a header size to the largest length cannot wrap.
uint64_t Le32(const uint8_t* p) {
    return Le16(p) | static_cast<uint64_t>(Le16(p + 2)) << 16;
}

bool IsDigit(uint8_t b) {
    return b >= '0' && b <= '9';
}

// The bytes each barcode system of the NUL-ended GS k form takes; any other byte ends the data.
bool BarcodeTakes(uint8_t system, uint8_t b) {
    switch (system) {
    case 4: // CODE39
        // strchr also finds the string's own terminator, so a NUL would count as data here;
        // TakeCommandBytes ends the command on NUL before it asks.
        return IsDigit(b) || (b >= 'A' && b <= 'Z') || std::strchr(" $%*+-./", b) != nullptr;
    case 6: // CODABAR
        return IsDigit(b) || (b >= 'A' && b <= 'D') || (b >= 'a' && b <= 'd') ||
               std::strchr("$+-./:", b) != nullptr;
    default: // UPC-A, UPC-E, EAN13, EAN8, ITF
        return IsDigit(b);
    }
}

} // namespace

// Goes back to Idle and forgets the partial command. It leaves stop_ and emitting_ alone, since
// Emit and Feed still need them.
void CommandFramer::Clear() {
    state_ = State::Idle;
    shape_ = nullptr;
    buf_.clear();
    seen_ = total_ = segmentLeft_ = 0;
    segmentsLeft_ = 0;
    segmentHeadSeen_ = segmentHeadSize_ = 0;
}

void CommandFramer::Reset() {
    // From inside the handler the frame's bytes are still in use: cleared once it returns.
    if (emitting_)
        stop_ = true;
    else
        Clear();
}

// A Reset made by the handler only sets stop_, and is carried out here after the handler has
// returned. Callers that go on working afterwards must look at stop_ first.
void CommandFramer::Emit(const Frame& f) {
    emitting_ = true;
    handler_(f);
    emitting_ = false;
    if (stop_) Clear();
}

// Returns how many bytes were used. This is less than count when the handler called Reset, and the
// caller then still holds the unread remainder. A stop does not carry over into the next call.
size_t CommandFramer::Feed(const uint8_t* bytes, size_t count) {
    stop_ = false;
    const size_t taken = Process(bytes, count);
    stop_ = false;
    return taken;
}

size_t CommandFramer::Process(const uint8_t* bytes, size_t count) {
    size_t i = 0;
    while (i < count && !stop_) {
        if (state_ != State::Idle) {
            // May take 0 bytes when a command ends before the current one. The state is Idle by
            // then, so the next round reads that byte afresh and the loop still moves on.
            i += TakeCommandBytes(bytes + i, count - i);
            continue;
        }
        const uint8_t b = bytes[i];
        if (b >= 0x20) {
            size_t end = i + 1;
            while (end < count && bytes[end] >= 0x20)
                ++end;
            // The run also ends where the input does, so one text may arrive as several frames.
            // The bytes point into the input, not into buf_.
            Emit({FrameKind::Text, nullptr, bytes + i, end - i, end - i});
            i = end;
        } else if (PrefixIndex(b) >= 0) {
            state_ = State::Header;
            buf_.assign(1, b);
            seen_ = 1;
            ++i;
        } else {
            Emit({FrameKind::Control, nullptr, bytes + i, 1, 1});
            ++i;
        }
    }
    return i;
}

// Stores bytes up to a limit and drops the others, while the callers go on counting in seen_. A
// body whose total is above kKeepLimit, and any segmented command, keeps only its first kHeadKeep
// bytes, so a frame can report more bytes than it carries.
void CommandFramer::Keep(const uint8_t* bytes, size_t count) {
    const bool keepAll = state_ == State::Header || state_ == State::Terminated ||
                         (state_ == State::Body && total_ <= kKeepLimit);
    const size_t limit = keepAll ? kKeepLimit : kHeadKeep;
    if (buf_.size() < limit) buf_.insert(buf_.end(), bytes, bytes + std::min(count, limit - buf_.size()));
}

size_t CommandFramer::TakeCommandBytes(const uint8_t* bytes, size_t count) {
    switch (state_) {
    case State::Header:
        // Headers are short: taken byte by byte until the command and its length are known.
        buf_.push_back(bytes[0]);
        ++seen_;
        Measure();
        return 1;
    case State::Body: {
        // Never reads past the total: with 10 bytes missing and 50 offered it takes 10, and the
        // other 40 go back to Process.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, total_ - seen_));
        Keep(bytes, n);
        seen_ += n;
        if (seen_ == total_) Finish();
        return n;
    }
    case State::Terminated: {
        const uint8_t b = bytes[0];
        // Tested before TerminatedTakes so that the NUL becomes part of the command. The counter
        // form has no NUL ending; there a NUL closes the data and is read again as a control byte.
        if (b == NUL && shape_->form != Form::Counter) {
            Keep(bytes, 1);
            ++seen_;
            Finish();
            return 1;
        }
        if (!TerminatedTakes(b)) {
            // The data ends here; this byte is read again as the start of what follows.
            Finish();
            return 0;
        }
        Keep(bytes, 1);
        ++seen_;
        // Counting starts behind the header because "GS C ;" itself holds a ';'. The fifth one
        // after it completes the command without waiting for another byte.
        if (shape_->form == Form::Counter && b == ';' &&
            static_cast<size_t>(std::count(buf_.begin() + shape_->size, buf_.end(), ';')) == kCounterFields)
            Finish();
        return 1;
    }
    case State::Segments:
        return TakeSegmentBytes(bytes, count);
    case State::Idle:
        break;
    }
    return 0;
}

bool CommandFramer::TerminatedTakes(uint8_t b) const {
    // Terminated begins exactly when the header is complete, so seen_ is never below the shape's
    // size and this cannot wrap.
    const size_t data = static_cast<size_t>(seen_) - shape_->size;
    if (shape_->form == Form::Barcode) return data < kBarcodeDataMax && BarcodeTakes(buf_[2], b);
    if (shape_->form == Form::Counter) {
        // A digit while the number has fewer than five; ';' after at least one digit.
        size_t digits = 0;
        for (auto it = buf_.rbegin(); it != buf_.rend() - shape_->size && IsDigit(*it); ++it)
            ++digits;
        // So "12;" is a field, while a ';' with no digit before it, or a sixth digit, ends the
        // command.
        return b == ';' ? digits > 0 : IsDigit(b) && digits < kCounterDigits;
    }
    // Tab stops rise: a position not above the one before ends the list.
    return data < kTabStopsMax && (data == 0 || b > buf_.back());
}

// Reads either one byte of a segment's head or as much of its data as is there. The head's size
// also tells the two commands apart: 1 for ESC &, 4 for FS q.
size_t CommandFramer::TakeSegmentBytes(const uint8_t* bytes, size_t count) {
    size_t taken = 1;
    if (segmentHeadSeen_ < segmentHeadSize_) {
        segmentHead_[segmentHeadSeen_++] = bytes[0];
        Keep(bytes, 1);
        ++seen_;
        if (segmentHeadSeen_ < segmentHeadSize_) return taken;
        // ESC &: x columns of y bytes; FS q: x * 8 dots by y * 8 dots.
        segmentLeft_ = segmentHeadSize_ == 1
                           ? static_cast<uint64_t>(segmentHead_[0]) * buf_[2]
                           : static_cast<uint64_t>(Le16(segmentHead_)) * Le16(segmentHead_ + 2) * 8;
    } else {
        taken = static_cast<size_t>(std::min<uint64_t>(count, segmentLeft_));
        Keep(bytes, taken);
        seen_ += taken;
        segmentLeft_ -= taken;
    }
    // Reached straight after a head as well, so a segment of size zero ends at once and does not
    // wait for data that will not come.
    if (segmentLeft_ == 0) {
        if (segmentsLeft_ == 0) {
            Finish();
        } else {
            --segmentsLeft_;
            segmentHeadSeen_ = 0;
        }
    }
    return taken;
}

void CommandFramer::StartBody(uint64_t total) {
    total_ = total;
    // Commands that are all header finish here: ESC @ has its two bytes already, and waiting for
    // more would hold the frame back until the next input.
    if (seen_ >= total_) {
        Finish();
    } else {
        state_ = State::Body;
    }
}

void CommandFramer::StartSegments(uint32_t count, uint8_t headSize) {
    if (count == 0) {
        Finish();
        return;
    }
    state_ = State::Segments;
    // Counts the segments after the current one, so 0 means the one being read is the last.
    segmentsLeft_ = count - 1;
    segmentHeadSize_ = headSize;
    segmentHeadSeen_ = 0;
    segmentLeft_ = 0;
}

// Gives out the first `count` bytes as unknown and reads the others again from Idle, since they
// may be text or start a command of their own.
void CommandFramer::Reject(size_t count) {
    // Copied because Clear empties buf_ and Process fills it again while these bytes are being
    // read.
    std::vector<uint8_t> rest(buf_.begin() + static_cast<long>(count), buf_.end());
    Emit({FrameKind::Unknown, nullptr, buf_.data(), count, count});
    // Emit has already cleared the state, and the bytes left over are dropped with it.
    if (stop_) return;
    Clear();
    // Always shorter than what was rejected, so repeated rejects come to an end. It may stop
    // inside a new command, which the next input then continues.
    Process(rest.data(), rest.size());
}

// The last argument is the command's true length, which can exceed the number of bytes kept.
void CommandFramer::Finish() {
    Emit({FrameKind::Command, shape_, buf_.data(), buf_.size(), seen_});
    Clear();
}

// Runs after each header byte and returns without a change of state while the length is still
// unknown. `p` points into buf_, which StartBody, StartSegments and Reject may empty, so it must
// not be used after any of them.
void CommandFramer::Measure() {
    const uint8_t* p = buf_.data();
    const size_t have = buf_.size();
    if (!shape_) {
        const int row = PrefixIndex(p[0]);
        const int first = row < 0 ? -1 : FirstEntries()[static_cast<size_t>(row)][p[1]];
        if (first < 0) {
            // DLE prefixes nothing else; the byte after it is read again.
            Reject(p[0] == DLE ? 1 : 2);
            return;
        }
        const auto& table = CommandTable();
        const CommandShape* s = &table[static_cast<size_t>(first)];
        if (s->third != Any) {
            // The third byte decides between rows, so the shape stays unset until it is there.
            if (have < 3) return;
            while (s != table.data() + table.size() && s->prefix == p[0] && s->code == p[1] &&
                   s->third != p[2])
                ++s;
            if (s == table.data() + table.size() || s->prefix != p[0] || s->code != p[1]) {
                Reject(2);
                return;
            }
        }
        shape_ = s;
    }
    const CommandShape& s = *shape_;
    switch (s.form) {
    case Form::Fixed:
        StartBody(s.size);
        return;
    case Form::Len16:
        // ESC ( A with 2 and 0 has its length at offset 3, so the total is 5 + 2 = 7.
        if (have >= s.at + 2u) StartBody(s.size + Le16(p + s.at));
        return;
    case Form::Len32:
        if (have >= s.at + 4u) StartBody(s.size + Le32(p + s.at));
        return;
    case Form::ColumnImage:
        // m 32 and 33 are 24-dot bands, three bytes a column.
        if (have >= 5) StartBody(5 + static_cast<uint64_t>(Le16(p + 3)) * ((p[2] & 0x20) ? 3 : 1));
        return;
    case Form::Raster:
        // Widened first because two 16-bit factors can exceed 32 bits. 48 bytes by 100 rows make
        // 4808 in all.
        if (have >= 8) StartBody(8 + static_cast<uint64_t>(Le16(p + 4)) * Le16(p + 6));
        return;
    case Form::Defined:
        // x 4 and y 2 give 4 + 4 * 2 * 8 = 68 bytes.
        if (have >= 4) StartBody(4 + static_cast<uint64_t>(p[2]) * p[3] * 8);
        return;
    case Form::Barcode:
        if (have < 3) return;
        // Systems 0-6 run to a NUL or to the first byte they do not take; 65-79 carry a count
        // byte, so 10 characters make 14 bytes.
        if (p[2] <= 6) {
            state_ = State::Terminated;
        } else if (p[2] >= 65 && p[2] <= 79) {
            if (have >= 4) StartBody(4 + p[3]);
        } else {
            StartBody(3); // no barcode system: the command takes only its parameter
        }
        return;
    case Form::TabStops:
    case Form::Counter:
        state_ = State::Terminated;
        return;
    case Form::UserChars:
        // Both ends of the range count: codes 65 to 67 are three characters. A reversed range has
        // none and finishes at once.
        if (have >= 5) StartSegments(p[4] >= p[3] ? p[4] - p[3] + 1u : 0u, 1);
        return;
    case Form::NvImages:
        if (have >= 3) StartSegments(p[2], 4);
        return;
    case Form::Bmp:
        // Each letter is checked as it arrives, so a GS D without a bitmap is given up at the
        // first wrong byte.
        if ((have == 10 && p[9] != 'B') || (have == 11 && p[10] != 'M')) {
            Reject(2);
        } else if (have == kBmpHeader + 6) {
            const uint64_t size = Le32(p + kBmpHeader + 2);
            // The size counts from the 'B', and six of its bytes (the signature and the size
            // itself) are already read, so a smaller one cannot be true.
            if (size < 6)
                Reject(2);
            else
                StartBody(kBmpHeader + size);
        }
        return;
    case Form::Cut:
        if (have >= 3) {
            const uint8_t m = p[2];
            // These values of m are followed by one more parameter byte.
            StartBody(m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104 ? 4 : 3);
        }
        return;
    case Form::RealTime:
        if (have >= 3) StartBody(p[2] == 7 || p[2] == 8 ? 4 : 3);
        return;
    case Form::RealTimeDc4:
        if (have >= 3) {
            const uint8_t fn = p[2];
            // The function number sets the length; one not named here ends with its own byte.
            StartBody(fn == 1 || fn == 2 || fn == 3 ? 5 : fn == 7 ? 4 : fn == 8 ? 10 : 3);
        }
        return;
    case Form::FontStream: {
        // Known by its signature and the zeros after the block count; anything else is no font.
        static constexpr char kSignature[] = "dsX";
        // Only the newest byte needs checking, as the earlier ones passed on earlier calls. A
        // mismatch rejects FS l alone and reads the rest again.
        const size_t i = have - 1;
        const bool fits = i >= 2 && i <= 4    ? p[i] == static_cast<uint8_t>(kSignature[i - 2])
                          : i >= 8 && i <= 12 ? p[i] == 0
                                              : true;
        if (!fits)
            Reject(2);
        else if (have == kFontHeader)
            StartBody(kFontHeader + Le16(p + 6) * kFontBlock);
        return;
    }
    }
}

} // namespace qtxsim
