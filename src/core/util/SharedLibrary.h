#pragma once

#include <string>

namespace tarnwell {

// A system library loaded when it is first needed rather than when the program starts, so that a
// conversation over the network loads neither the spooler's nor the device manager's library.
class SharedLibrary {
  public:
    // Loads the library by its file name ("libcups.so.2"); false with the reason in `why`.
    bool Open(const char* name, std::string& why);
    // The address of a symbol, or null; `why` names the first symbol that was missing.
    void* Symbol(const char* name, std::string& why) const;
    bool loaded() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr; // kept for the life of the program
};

// Resolves every member of a table of function pointers; false (with the first missing name in
// `why`) when one is missing. `names` holds the members' symbol names in member order.
template <typename Table, size_t N>
bool ResolveAll(const SharedLibrary& library, Table& table, const char* const (&names)[N], std::string& why) {
    static_assert(sizeof(Table) == N * sizeof(void*), "one name per member");
    auto* slots = reinterpret_cast<void**>(&table);
    for (size_t i = 0; i < N; ++i)
        if (!(slots[i] = library.Symbol(names[i], why))) return false;
    return true;
}

// The calls of a library loaded once, on first use, for the life of the program: null when the
// library or one of its calls is missing, with the reason in `why`.
template <typename Table, size_t N>
const Table* LoadOnce(const char* name, const char* const (&names)[N], std::string* why = nullptr) {
    static std::string failure;
    static const Table* calls = [&] {
        static SharedLibrary library;
        static Table table{};
        const bool ok = library.Open(name, failure) && ResolveAll(library, table, names, failure);
        return ok ? &table : nullptr;
    }();
    if (!calls && why) *why = failure;
    return calls;
}

} // namespace tarnwell
