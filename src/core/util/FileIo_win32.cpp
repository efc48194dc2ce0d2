/*
 * Opens, reads and replaces files through the Windows API, refusing devices and folders by name or
 * attribute before they are opened. A save resolves its target, fills a temporary file in the
 * target's folder, flushes it and only then puts it in the target's place. A read opens a system
 * handle, checks its type and size, and hands it to a C runtime descriptor kept in the stream;
 * Read later asks that descriptor for the handle again. The order matters in both: the checks come
 * before ownership passes on, and the written handle must be gone before the replacement.
 */
#include "util/FileIo.h"
#include "util/Handle_win32.h"
#include "util/SystemError_win32.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace tarnwell {
namespace {

using win32::Handle;

FileResult Failed(const std::string& path, DWORD error) {
    return {false, path + ": " + win32::SystemErrorText(error)};
}

FileResult NotAFile(const std::string& path, const char* what, const char* outcome = "it was left as it is") {
    return {false, path + " is " + what + ", not a file; " + outcome + ".", FileResult::Problem::NotAFile};
}

// Names that open a device whatever folder they stand in ("COM1", "nul.txt", "\\.\LPT1"): such a
// file is never read or written, so that no port is opened by naming it.
bool IsDeviceName(const std::string& path) {
    if (path.starts_with("\\\\.\\") || path.starts_with("//./") || path.starts_with("\\\\?\\GLOBALROOT"))
        return true;
    // The colon counts as a separator too, so "C:NUL" is cut down to "NUL".
    const size_t cut = path.find_last_of("/\\:");
    std::string base = path.substr(cut == std::string::npos ? 0 : cut + 1);
    // What follows the first dot does not matter, nor do spaces before it: "aux .c" becomes "aux "
    // and then "AUX".
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    // The unsigned char parameter matters, as toupper is undefined for the negative values a plain
    // char may hold.
    std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::toupper(c); });
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
        base == "CONOUT$")
        return true;
    // Exactly three letters and one digit: "COM1" matches, while "COM10" has five characters and
    // is an ordinary name.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
           std::isdigit(static_cast<unsigned char>(base[3]));
}

// Keeps the separator at the end ("a\b.txt" gives "a\"); a bare name gives an empty string, which
// WriteFileWhole turns into ".".
std::string FolderOf(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string{} : path.substr(0, cut + 1);
}

// Opens an existing file for reading; a device name or a folder is refused unopened, and what
// turns out to be a pipe or a device once open is refused before anything is read.
FileResult OpenForReading(const std::string& path, Handle& file) {
    constexpr char kUnread[] = "nothing was read";
    if (IsDeviceName(path)) return NotAFile(path, "a device", kUnread);
    // A failed lookup is not reported here: the opening below fails in its turn and gives the
    // reason.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return NotAFile(path, "a folder", kUnread);
    // Others may go on writing to the file while it is read, so its size can still change after it
    // was checked.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(path, GetLastError());
    Handle opened(h);
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK:
        break;
    case FILE_TYPE_PIPE:
        return NotAFile(path, "a pipe", kUnread);
    default:
        return NotAFile(path, "a device", kUnread);
    }
    // The caller's handle is set only once the type is known to be a disk file; after a refusal it
    // is as it was.
    file.reset(opened.release());
    return {true, {}};
}

// Gives a handle of a file that is read to a C runtime descriptor, which owns it from then on.
FileResult AdoptHandle(const std::string& path, Handle& file, Fd& fd) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_RDONLY | _O_BINARY);
    // The C runtime reports this failure in errno and not through GetLastError, so a fixed system
    // error stands for it.
    if (descriptor < 0) return Failed(path, ERROR_TOO_MANY_OPEN_FILES);
    // Closing the descriptor closes the system handle as well; if `file` kept it, it would be
    // closed twice.
    file.release();
    fd.reset(descriptor);
    return {true, {}};
}

// Reads what is there; the end of a pipe counts as the end of the file.
FileResult ReadSome(HANDLE h, const std::string& path, uint8_t* buffer, size_t size, size_t& got) {
    DWORD n = 0;
    // ReadFile counts in a DWORD, so a request is capped at 1 GiB. A short read does no harm,
    // because the reading loops go on until they get 0.
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    if (!ReadFile(h, buffer, want, &n, nullptr)) {
        const DWORD e = GetLastError();
        // A pipe whose writer has closed its end reports an error instead of zero bytes. It is
        // turned into a count of 0, which the reading loops take as the end.
        if (e != ERROR_BROKEN_PIPE && e != ERROR_HANDLE_EOF) return Failed(path, e);
        n = 0;
    }
    got = n;
    return {true, {}};
}

} // namespace

FileResult SaveTarget(const std::string& path, std::string& target) {
    target = path;
    if (IsDeviceName(path)) return NotAFile(path, "a device");
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        // Only the last name may be missing. A missing folder gives a different error and fails
        // below.
        if (e == ERROR_FILE_NOT_FOUND) return {true, {}};
        return Failed(path, e);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NotAFile(path, "a folder");
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link counts as the file it points to, which is what gets replaced.
        Handle h(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!h.valid()) return Failed(path, GetLastError());
        if (GetFileType(h.get()) != FILE_TYPE_DISK) return NotAFile(path, "a device");
        char final[4096];
        const DWORD n = GetFinalPathNameByHandleA(h.get(), final, sizeof final, FILE_NAME_NORMALIZED);
        if (n == 0 || n >= sizeof final) return Failed(path, GetLastError());
        // On success `n` is the length without the closing null.
        std::string resolved(final, n);
        // Turns the long form back into the usual one: "\\?\UNC\server\share\f" becomes
        // "\\server\share\f", and "\\?\C:\a" becomes "C:\a". The UNC test must come first, since
        // the shorter prefix matches both.
        if (resolved.starts_with("\\\\?\\UNC\\"))
            resolved = "\\\\" + resolved.substr(8);
        else if (resolved.starts_with("\\\\?\\"))
            resolved = resolved.substr(4);
        target = resolved;
    }
    return {true, {}};
}

FileResult WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string target;
    if (FileResult r = SaveTarget(path, target); !r.ok) return r;
    // Taken from the resolved target and not from `path`: behind a link the two may lie on
    // different volumes, and ReplaceFileA needs both files on one.
    const std::string folder = FolderOf(target);
    // The temporary file is made (and later renamed or removed) where a termination request that
    // comes meanwhile removes it too.
    TempFileCleanup cleanup;
    std::string temp;
    // Carries the error code out of the lambda, since Make only tells whether a file was made.
    DWORD made = ERROR_SUCCESS;
    cleanup.Make([&]() -> std::function<void()> {
        char name[MAX_PATH];
        // With 0 as the unique number, the call picks a free name and creates the empty file
        // itself, so the name is taken from then on.
        if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "tnw", 0, name) == 0) {
            made = GetLastError();
            return {};
        }
        temp = name;
        // The name is captured by value because `temp` is declared after `cleanup` and so is
        // destroyed before it.
        return [temp] { DeleteFileA(temp.c_str()); };
    });
    if (made != ERROR_SUCCESS) return Failed(path, made);
    auto failed = [&](DWORD error) {
        cleanup.Finish([&] { return DeleteFileA(temp.c_str()); });
        return Failed(path, error);
    };
    {
        // CREATE_ALWAYS empties the file that GetTempFileNameA already made. Share mode 0 keeps
        // others from opening it, and that would include the replacement below, so the handle
        // lives only in this block.
        Handle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
        if (!file.valid()) return failed(GetLastError());
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD n = 0;
            // WriteFile counts in a DWORD as well: 2.5 GiB goes out as 1, 1 and 0.5 GiB if each
            // write is complete.
            const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
            if (!WriteFile(file.get(), bytes.data() + done, want, &n, nullptr)) return failed(GetLastError());
            // A write that succeeds with no bytes would keep this loop running for ever, so it
            // counts as a full disk.
            if (n == 0) return failed(ERROR_DISK_FULL);
            done += n;
        }
        // The bytes must reach the disk before the target's name points to them, or a power loss
        // could leave that name on incomplete data.
        if (!FlushFileBuffers(file.get())) return failed(GetLastError());
    }
    // A file that is replaced keeps its attributes and access rights; a new one gets the folder's.
    const bool exists = GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    const DWORD moved = cleanup.Finish([&]() -> DWORD {
        // ReplaceFileA needs a target that exists, so a new name takes the move. The flag lets the
        // replacement go on even when attributes or access rights cannot be carried over.
        const BOOL done = exists ? ReplaceFileA(target.c_str(), temp.c_str(), nullptr,
                                                REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                 : MoveFileExA(temp.c_str(), target.c_str(),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (done) return ERROR_SUCCESS;
        // Saved first, because DeleteFileA may overwrite the last error.
        const DWORD why = GetLastError();
        DeleteFileA(temp.c_str());
        return why;
    });
    if (moved != ERROR_SUCCESS) return Failed(path, moved);
    return {true, {}};
}

FileResult FileStream::Open(const std::string& path, uint64_t limit) {
    Begin(path, limit);
    // Closes what an earlier Open left, so a stream whose opening fails holds no descriptor.
    fd_.reset();
    Handle file;
    if (FileResult r = OpenForReading(path, file); !r.ok) return r;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) return Failed(path, GetLastError());
    // Checked while `file` still owns the handle, so a file that is too large never gets a
    // descriptor.
    if (FileResult r = SizeKnown(static_cast<uint64_t>(size.QuadPart)); !r.ok) return r;
    return AdoptHandle(path, file, fd_);
}

FileResult FileStream::OpenStandardInput(uint64_t limit) {
    Begin(kStandardInputText, limit);
    fd_.reset();
    HANDLE own = nullptr;
    const HANDLE process = GetCurrentProcess();
    // The stream closes its descriptor when it goes; working on a duplicate leaves the process's
    // own standard input open.
    if (!DuplicateHandle(process, GetStdHandle(STD_INPUT_HANDLE), process, &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return Failed(path_, GetLastError());
    Handle input(own);
    if (GetFileType(own) == FILE_TYPE_DISK) {
        LARGE_INTEGER size{}, at{};
        // Only what lies after the current position counts: a 1000-byte file already read up to
        // 200 has 800 left, and a position past the end gives 0. If either query fails, the size
        // stays 0 and Counted alone keeps the limit.
        if (GetFileSizeEx(own, &size) && SetFilePointerEx(own, LARGE_INTEGER{}, &at, FILE_CURRENT))
            if (FileResult r =
                    SizeKnown(static_cast<uint64_t>(std::max<LONGLONG>(size.QuadPart - at.QuadPart, 0)));
                !r.ok)
                return r;
    }
    return AdoptHandle(path_, input, fd_);
}

FileResult FileStream::Read(uint8_t* buffer, size_t size, size_t& got) {
    got = 0;
    // Reads go straight to the system handle behind the descriptor, past the buffering and text
    // translation of the C runtime.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
    if (h == INVALID_HANDLE_VALUE) return Failed(path_, ERROR_INVALID_HANDLE);
    if (FileResult r = ReadSome(h, path_, buffer, size, got); !r.ok) return r;
    return Counted(got);
}

} // namespace tarnwell
