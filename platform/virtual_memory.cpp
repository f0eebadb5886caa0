// Virtual memory: reservations of address space whose pages are committed
// and decommitted one by one. Reserve maps the range inaccessible; commit
// makes its pages readable and writable (never-used or decommitted pages
// read as zero); decommit gives their contents up; release gives the
// reservation up. Each reservation remembers the state of each of its
// pages, for the counters (reserved bytes count the sizes asked for,
// committed bytes whole pages) and for reuse:
//
// A page that is decommitted keeps its memory (it becomes stale; see
// kGuardStale for its protection) instead of being handed back to the
// kernel, and a released reservation keeps its address space for the next
// reservation that fits in it. Committing a
// stale page zeroes it in place, so only what was used is zeroed, and no
// fresh page has to be faulted in and zeroed by the kernel. This is what a
// renderer that commits a page's bands, sends them and releases them, page
// after page, wants. What is kept is bounded: at most kKeptLimit bytes of
// stale pages (beyond it decommit hands the pages back as before) and one
// released reservation of at most kKeptLimit bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/internal.h"

namespace {

// What a page holds.
enum PageState : uint8_t {
    kFree,        // nothing, inaccessible: reads as zero once committed
    kCommitted,   // committed read-write
    kCommittedRO, // committed read-only or without access
    kStale,       // decommitted, its old contents kept until it is committed again
};

bool IsCommitted(uint8_t state) { return state == kCommitted || state == kCommittedRO; }

// Whether stale pages are made inaccessible. The test library guards them,
// so that a stray access to a decommitted or released range faults in the
// unit tests; the shipping library leaves them mapped (their contents are
// nobody's, and no caller reads memory it has not committed), which spares
// two protection changes a band and page.
#ifdef PELK4_PLATFORM_TESTCTL
constexpr bool kGuardStale = true;
#else
constexpr bool kGuardStale = false;
#endif

struct Reservation {
    SIZE_T bytes;                   // whole pages mapped
    SIZE_T asked;                   // bytes asked for
    std::vector<uint8_t> pages;     // one PageState per page
};

constexpr SIZE_T kKeptLimit = SIZE_T(64) << 20;

std::mutex gMutex;
std::map<uintptr_t, Reservation> gReservations;  // by base address
SIZE_T gReserved = 0;
SIZE_T gCommitted = 0;
SIZE_T gStale = 0;       // bytes of stale pages, in reservations and in the kept one
uintptr_t gKeptBase = 0;  // the released reservation kept for reuse (0: none)
Reservation gKept;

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

// Sets the pages [first, end) of a reservation to a state and keeps the
// counters of committed and stale bytes.
void SetPages(Reservation& r, uintptr_t base, uintptr_t first, uintptr_t end, PageState state) {
    const size_t from = (first - base) / PageSize();
    const size_t to = (end - base) / PageSize();
    for (size_t i = from; i < to; ++i) {
        const uint8_t old = r.pages[i];
        if (old == state) continue;
        r.pages[i] = state;
        if (IsCommitted(old)) gCommitted -= PageSize();
        if (old == kStale) gStale -= PageSize();
        if (IsCommitted(state)) gCommitted += PageSize();
        if (state == kStale) gStale += PageSize();
    }
}

// Zeroes the stale pages of [first, end) (they must be accessible); true
// when there were any.
bool ZeroStale(const Reservation& r, uintptr_t base, uintptr_t first, uintptr_t end) {
    bool any = false;
    const size_t to = (end - base) / PageSize();
    for (size_t i = (first - base) / PageSize(); i < to;) {
        if (r.pages[i] != kStale) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < to && r.pages[j] == kStale) ++j;
        std::memset(reinterpret_cast<void*>(base + i * PageSize()), 0, (j - i) * PageSize());
        any = true;
        i = j;
    }
    return any;
}

bool AnyStale(const Reservation& r, uintptr_t base, uintptr_t first, uintptr_t end) {
    const size_t to = (end - base) / PageSize();
    for (size_t i = (first - base) / PageSize(); i < to; ++i)
        if (r.pages[i] == kStale) return true;
    return false;
}

// Unmaps the kept reservation, if any.
void DropKept() {
    if (gKeptBase == 0) return;
    SetPages(gKept, gKeptBase, gKeptBase, gKeptBase + gKept.bytes, kFree);
    munmap(reinterpret_cast<void*>(gKeptBase), gKept.bytes);
    gKeptBase = 0;
    gKept = Reservation{};
}

// The kept reservation's address space and page states, cut to `bytes`
// (whole pages); 0 when there is none or it is too small (then it is
// unmapped).
uintptr_t TakeKept(SIZE_T bytes, std::vector<uint8_t>& pages) {
    if (gKeptBase == 0) return 0;
    if (gKept.bytes < bytes) {
        DropKept();
        return 0;
    }
    const uintptr_t base = gKeptBase;
    if (gKept.bytes > bytes) {
        SetPages(gKept, base, base + bytes, base + gKept.bytes, kFree);
        munmap(reinterpret_cast<void*>(base + bytes), gKept.bytes - bytes);
        gKept.pages.resize(bytes / PageSize());
    }
    pages = std::move(gKept.pages);
    gKeptBase = 0;
    gKept = Reservation{};
    return base;
}

// Bytes of committed pages in [first, end).
SIZE_T CommittedIn(const Reservation& r, uintptr_t base, uintptr_t first, uintptr_t end) {
    SIZE_T bytes = 0;
    for (size_t i = (first - base) / PageSize(); i < (end - base) / PageSize(); ++i)
        if (IsCommitted(r.pages[i])) bytes += PageSize();
    return bytes;
}

// Whether every page of [first, end) is mapped read-write already.
bool Writable(const Reservation& r, uintptr_t base, uintptr_t first, uintptr_t end) {
    for (size_t i = (first - base) / PageSize(); i < (end - base) / PageSize(); ++i)
        if (r.pages[i] != kCommitted && (kGuardStale || r.pages[i] != kStale)) return false;
    return true;
}

LPVOID Commit(uintptr_t first, uintptr_t end, int prot) {
    auto it = Holding(first, end);
    if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_ADDRESS, LPVOID{});
    if (PkFailNow(PkFail::Commit)) return PkFailWith(ERROR_NOT_ENOUGH_MEMORY, LPVOID{});
    Reservation& r = it->second;
    void* p = reinterpret_cast<void*>(first);
    // Stale pages are zeroed through a writable mapping first.
    const bool stale = AnyStale(r, it->first, first, end);
    const int rw = PROT_READ | PROT_WRITE;
    const bool writable = Writable(r, it->first, first, end);
    if (!(writable && (stale || prot == rw)) && mprotect(p, end - first, stale ? rw : prot) != 0)
        return PkFailWith(PkErrorFromErrno(errno), LPVOID{});
    if (stale) {
        ZeroStale(r, it->first, first, end);
        if (prot != rw && mprotect(p, end - first, prot) != 0)
            return PkFailWith(PkErrorFromErrno(errno), LPVOID{});
    }
    SetPages(r, it->first, first, end, prot == rw ? kCommitted : kCommittedRO);
    SetLastError(ERROR_SUCCESS);
    return p;
}

// Decommits [first, end): its committed pages become stale while the stale
// bytes stay within the limit, else every page goes back to the kernel.
bool Decommit(std::map<uintptr_t, Reservation>::iterator it, uintptr_t first, uintptr_t end) {
    void* p = reinterpret_cast<void*>(first);
    Reservation& r = it->second;
    const bool keep = gStale + CommittedIn(r, it->first, first, end) <= kKeptLimit;
    if ((kGuardStale || !keep) && mprotect(p, end - first, PROT_NONE) != 0)
        return PkFailWith(PkErrorFromErrno(errno), false);
    if (!keep) {
        madvise(p, end - first, MADV_DONTNEED);
        SetPages(r, it->first, first, end, kFree);
        return true;
    }
    for (size_t i = (first - it->first) / PageSize(); i < (end - it->first) / PageSize(); ++i)
        if (IsCommitted(r.pages[i]))
            SetPages(r, it->first, it->first + i * PageSize(), it->first + (i + 1) * PageSize(), kStale);
    return true;
}

// Gives a reservation up. With `keep`, its address space is kept for the
// next reservation when it fits the limit (decommitted as above); otherwise
// it is unmapped.
void Release(std::map<uintptr_t, Reservation>::iterator it, bool keep) {
    const uintptr_t base = it->first;
    Reservation& r = it->second;
    gReserved -= r.asked;
    if (keep && r.bytes <= kKeptLimit && Decommit(it, base, base + r.bytes)) {
        DropKept();
        gKeptBase = base;
        gKept = std::move(r);
        gReservations.erase(it);
        return;
    }
    SetPages(r, base, base, base + r.bytes, kFree);
    munmap(reinterpret_cast<void*>(base), r.bytes);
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
    std::vector<uint8_t> pages;
    uintptr_t b = address == nullptr ? TakeKept(end - first, pages) : 0;
    if (b == 0) {
        // A reservation at an address may ask for the kept address space.
        if (address != nullptr && gKeptBase != 0 && first < gKeptBase + gKept.bytes && gKeptBase < end)
            DropKept();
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
        b = reinterpret_cast<uintptr_t>(base);
        pages.assign((end - first) / PageSize(), kFree);
    }
    gReservations[b] = Reservation{end - first, bytes, std::move(pages)};
    gReserved += bytes;
    if (commit && Commit(b, b + (end - first), prot) == nullptr) {
        DWORD code = GetLastError();
        Release(gReservations.find(b), true);
        return PkFailWith(code, LPVOID{});
    }
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<LPVOID>(b);
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    std::lock_guard<std::mutex> lock(gMutex);
    if (type == MEM_RELEASE) {
        if (bytes != 0) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
        auto it = gReservations.find(a);
        if (it == gReservations.end()) return PkFailWith(ERROR_INVALID_ADDRESS, FALSE);
        Release(it, true);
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
    while (!gReservations.empty()) Release(gReservations.begin(), false);
    DropKept();
}
