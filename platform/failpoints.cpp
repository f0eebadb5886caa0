// Failure injection: every call of a kind is counted, and a test can make
// the n-th call from now, or every call from the n-th on, fail. Nothing is
// armed unless a test arms it, or the process is started with PELK4_FAIL
// (docs/platform.md): `PELK4_FAIL=commit:7` fails the 7th commit of the
// process, `commit:7+` every commit from the 7th on, several switches
// separated by commas. PELK4_FAIL_COUNTS=FILE writes the number of calls of
// each kind to FILE when the process ends, so a test can first count the
// calls of a job and then fail each of them in turn.
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/internal.h"

namespace {

struct FailState {
    int calls = 0;
    int nth = 0;   // call number that fails once; 0 = none
    int from = 0;  // first call number of the failing run; 0 = none
};

// The names of the kinds in PELK4_FAIL and in the counts file, in the order
// of PkFail.
constexpr const char* kKindNames[] = {"global",    "reserve", "commit", "write",
                                      "startpage", "endpage", "create", "filewrite"};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == static_cast<size_t>(PkFail::kCount));

std::mutex gMutex;
FailState gState[static_cast<int>(PkFail::kCount)];
std::once_flag gFromEnvironment;

FailState* StateOf(PkFail kind) {
    int i = static_cast<int>(kind);
    return i >= 0 && i < static_cast<int>(PkFail::kCount) ? &gState[i] : nullptr;
}

// Arms the switches of PELK4_FAIL: KIND:N or KIND:N+, comma-separated. A
// switch that does not parse is reported on standard error and ignored.
void ArmFromEnvironment() {
    const char* spec = std::getenv("PELK4_FAIL");
    if (spec == nullptr || *spec == 0) return;
    const char* p = spec;
    while (*p != 0) {
        const char* end = std::strchr(p, ',');
        const size_t len = end != nullptr ? size_t(end - p) : std::strlen(p);
        const char* colon = static_cast<const char*>(std::memchr(p, ':', len));
        bool ok = false;
        if (colon != nullptr) {
            for (int i = 0; i < static_cast<int>(PkFail::kCount); ++i) {
                const size_t nameLen = std::strlen(kKindNames[i]);
                if (size_t(colon - p) != nameLen || std::strncmp(p, kKindNames[i], nameLen) != 0) continue;
                char* numEnd = nullptr;
                const long n = std::strtol(colon + 1, &numEnd, 10);
                const bool run = numEnd < p + len && *numEnd == '+';
                if (n > 0 && n <= 0x7FFFFFFF && numEnd + (run ? 1 : 0) == p + len) {
                    (run ? gState[i].from : gState[i].nth) = static_cast<int>(n);
                    ok = true;
                }
            }
        }
        if (!ok) std::fprintf(stderr, "PELK4_FAIL: %.*s ignored (KIND:N or KIND:N+)\n", int(len), p);
        p += len;
        if (*p == ',') ++p;
    }
}

// Writes the counts of the process to PELK4_FAIL_COUNTS when it ends.
struct CountsAtExit {
    ~CountsAtExit() {
        const char* path = std::getenv("PELK4_FAIL_COUNTS");
        if (path == nullptr || *path == 0) return;
        FILE* out = std::fopen(path, "w");
        if (out == nullptr) return;
        std::lock_guard<std::mutex> lock(gMutex);
        for (int i = 0; i < static_cast<int>(PkFail::kCount); ++i)
            std::fprintf(out, "%s %d\n", kKindNames[i], gState[i].calls);
        std::fclose(out);
    }
} gCountsAtExit;

}  // namespace

namespace {

// Under PELK4_DEBUG an injected failure names itself and the calls that led
// to it on standard error, to find the caller that did not report it.
bool Fired(PkFail kind, int call) {
    const char* debug = std::getenv("PELK4_DEBUG");
    if (debug != nullptr && *debug != 0 && std::strcmp(debug, "0") != 0) {
        std::fprintf(stderr, "PELK4_FAIL: %s call %d fails\n", kKindNames[static_cast<int>(kind)], call);
        void* frames[24];
        backtrace_symbols_fd(frames, backtrace(frames, 24), 2);
    }
    return true;
}

}  // namespace

bool PkFailNow(PkFail kind) {
    std::call_once(gFromEnvironment, [] {
        std::lock_guard<std::mutex> lock(gMutex);
        ArmFromEnvironment();
    });
    std::lock_guard<std::mutex> lock(gMutex);
    FailState* s = StateOf(kind);
    if (s == nullptr) return false;
    int call = ++s->calls;
    if (s->nth != 0 && call == s->nth) {
        s->nth = 0;
        return Fired(kind, call);
    }
    return s->from != 0 && call >= s->from && Fired(kind, call);
}

void PkFailArmNth(PkFail kind, int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (FailState* s = StateOf(kind)) s->nth = n > 0 ? s->calls + n : 0;
}

void PkFailArmFrom(PkFail kind, int n) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (FailState* s = StateOf(kind)) s->from = n > 0 ? s->calls + n : 0;
}

int PkFailCalls(PkFail kind) {
    std::lock_guard<std::mutex> lock(gMutex);
    FailState* s = StateOf(kind);
    return s != nullptr ? s->calls : 0;
}

void PkFailReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (FailState& s : gState) s = FailState{};
}
