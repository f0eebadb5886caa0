// Virtual memory: reservations of address space whose pages are committed
// and decommitted one by one. Reserve maps the range inaccessible; commit
// makes its pages readable and writable (never-used or decommitted pages
// read as zero); decommit drops the pages' contents and makes them
// inaccessible again; release unmaps the whole reservation. Each
// reservation remembers which of its pages are committed, for the counters:
// reserved bytes count the sizes asked for, committed bytes whole pages.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/internal.h"

namespace {

struct Reservation {
    SIZE_T bytes;                 // whole pages mapped
    SIZE_T asked;                 // bytes asked for
    std::vector<bool> committed;  // one flag per page
};

std::mutex gMutex;
std::map<uintptr_t, Reservation> gReservations;  // by base address
SIZE_T gReserved = 0;
SIZE_T gCommitted = 0;

uintptr_t PageSize() {
    static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

// Whole pages that hold a byte of [address, address + bytes).
bool PageRange(uintptr_t address, SIZE_T bytes, uintptr_t& first, uintptr_t& end) {
    uintptr_t page = PageSize();
    if (bytes == 0 || address + bytes < address || address + bytes > UINTPTR_MAX - page) return false;
    first = address & ~(page - 1);
    end = (address + bytes + page - 1) & ~(page - 1);
    return true;
}

// The reservation that holds all of [first, end), or gReservations.end().
std::map<uintptr_t, Reservation>::iterator Holding(uintptr_t first, uintptr_t end) {
    auto it = gReservations.upper_bound(first);
    if (it == gReservations.begin()) return gReservations.end();
    --it;
    if (end > it->first + it->second.bytes) return gReservations.end();
    return it;
}

int Protection(DWORD protect) {
    switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    default: return -1;
    }
}

// Marks the pages [first, end) of a reservation committed or not and keeps
// the counter of committed bytes.
void MarkPages(std::map<uintptr_t, Reservation>::iterator it, uintptr_t first, uintptr_t end,
               bool commit) {
    size_t from = (first - it->first) / PageSize();
    size_t to = (end - it->first) / PageSize();
    for (size_t i = from; i < to; ++i) {
        if (it->second.committed[i] == commit) continue;
        it->second.committed[i] = commit;
        if (commit)
            gCommitted += PageSize();
        else
            gCommitted -= PageSize();
    }
}

LPVOID Commit(uintptr_t first, uintptr_t end, int prot) {
    auto it = Holding(first, end);
    if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_ADDRESS, LPVOID{});
    if (PkFailNow(PkFail::Commit)) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, LPVOID{});
    if (mprotect(reinterpret_cast<void*>(first), end - first, prot) != 0)
        return PkFailWith(PkErrorFromErrno(errno), LPVOID{});
    MarkPages(it, first, end, true);
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<LPVOID>(first);
}

bool Decommit(std::map<uintptr_t, Reservation>::iterator it, uintptr_t first, uintptr_t end) {
    void* p = reinterpret_cast<void*>(first);
    if (madvise(p, end - first, MADV_DONTNEED) != 0 || mprotect(p, end - first, PROT_NONE) != 0)
        return PkFailWith(PkErrorFromErrno(errno), false);
    MarkPages(it, first, end, false);
    return true;
}

void Unmap(std::map<uintptr_t, Reservation>::iterator it) {
    munmap(reinterpret_cast<void*>(it->first), it->second.bytes);
    MarkPages(it, it->first, it->first + it->second.bytes, false);
    gReserved -= it->second.asked;
    gReservations.erase(it);
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
    int prot = Protection(protect);
    const bool reserve = (type & MEM_RESERVE) != 0 || address == nullptr;
    const bool commit = (type & MEM_COMMIT) != 0;
    uintptr_t first, end;
    if (prot < 0 || (type & ~(MEM_RESERVE | MEM_COMMIT)) != 0 || type == 0 ||
        !PageRange(reinterpret_cast<uintptr_t>(address), bytes, first, end))
        return PkFailWith(ERROR_INVALID_PARAMETER, LPVOID{});
    std::lock_guard<std::mutex> lock(gMutex);
    if (!reserve) return Commit(first, end, prot);

    if (PkFailNow(PkFail::Reserve)) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, LPVOID{});
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    if (address != nullptr) flags |= MAP_FIXED_NOREPLACE;
    void* base = mmap(address != nullptr ? reinterpret_cast<void*>(first) : nullptr, end - first,
                      PROT_NONE, flags, -1, 0);
    if (base == MAP_FAILED)
        return PkFailWith(address != nullptr ? ERROR_INVALID_ADDRESS : ERROR_NOT_ENOUGH_MEMORY,
                          LPVOID{});
    if (address != nullptr && base != reinterpret_cast<void*>(first)) {
        // An old kernel took the address as a hint only.
        munmap(base, end - first);
        return PkFailWith(ERROR_INVALID_ADDRESS, LPVOID{});
    }
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    gReservations[b] = Reservation{end - first, bytes, std::vector<bool>((end - first) / PageSize())};
    gReserved += bytes;
    if (commit && Commit(b, b + (end - first), prot) == nullptr) {
        DWORD code = GetLastError();
        Unmap(gReservations.find(b));
        return PkFailWith(code, LPVOID{});
    }
    SetLastError(ERROR_SUCCESS);
    return base;
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    std::lock_guard<std::mutex> lock(gMutex);
    if (type == MEM_RELEASE) {
        if (bytes != 0) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
        auto it = gReservations.find(a);
        if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_ADDRESS, FALSE);
        Unmap(it);
        return TRUE;
    }
    if (type != MEM_DECOMMIT) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    uintptr_t first, end;
    if (bytes == 0) {
        auto it = gReservations.find(a);
        if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
        return Decommit(it, a, a + it->second.bytes) ? TRUE : FALSE;
    }
    if (!PageRange(a, bytes, first, end)) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    auto it = Holding(first, end);
    if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_ADDRESS, FALSE);
    return Decommit(it, first, end) ? TRUE : FALSE;
}

SIZE_T PkVirtualReservedBytes() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gReserved;
}

SIZE_T PkVirtualCommittedBytes() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gCommitted;
}

void PkVirtualReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    while (!gReservations.empty()) Unmap(gReservations.begin());
}
