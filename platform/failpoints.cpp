// Failure injection: every call of a kind is counted, and a test can make
// the n-th call from now, or every call from the n-th on, fail. Nothing is
// armed unless a test arms it, so the shipping library only counts.
#include <mutex>

#include "platform/internal.h"

namespace {

struct FailState {
    int calls = 0;
    int nth = 0;   // call number that fails once; 0 = none
    int from = 0;  // first call number of the failing run; 0 = none
};

std::mutex gMutex;
FailState gState[static_cast<int>(PkFail::kCount)];

FailState* StateOf(PkFail kind) {
    int i = static_cast<int>(kind);
    return i >= 0 && i < static_cast<int>(PkFail::kCount) ? &gState[i] : nullptr;
}

}  // namespace

bool PkFailNow(PkFail kind) {
    std::lock_guard<std::mutex> lock(gMutex);
    FailState* s = StateOf(kind);
    if (s == nullptr) return false;
    int call = ++s->calls;
    if (s->nth != 0 && call == s->nth) {
        s->nth = 0;
        return true;
    }
    return s->from != 0 && call >= s->from;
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
