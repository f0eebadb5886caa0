// Virtual memory: reservations, page-granular commit and decommit, zero
// fill, release, the counters, and injected commit failures.
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"
#include "tests/common/fixture.h"

namespace {

const SIZE_T kPage = static_cast<SIZE_T>(sysconf(_SC_PAGESIZE));

class VirtualMemoryTest : public PlatformTest {
protected:
    uint8_t* Reserve(SIZE_T bytes) {
        return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
    }
};

}  // namespace

TEST_F(VirtualMemoryTest, CommitAffectsEveryPageTouchedByTheRange) {
    struct Case {
        SIZE_T offset, bytes, pages;
    } cases[] = {
        {0, 1, 1},
        {0, kPage, 1},
        {kPage - 1, 2, 2},      // straddles a page boundary
        {10, 3 * kPage, 4},     // unaligned start and end
        {2 * kPage, kPage + 1, 2},
    };
    for (const Case& c : cases) {
        uint8_t* base = Reserve(8 * kPage);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(PkTestReservedBytes(), 8 * kPage);
        void* at = VirtualAlloc(base + c.offset, c.bytes, MEM_COMMIT, PAGE_READWRITE);
        EXPECT_EQ(at, base + c.offset / kPage * kPage) << c.offset;
        EXPECT_EQ(PkTestCommittedBytes(), c.pages * kPage) << c.offset << "+" << c.bytes;
        // Committing again changes nothing.
        VirtualAlloc(base + c.offset, c.bytes, MEM_COMMIT, PAGE_READWRITE);
        EXPECT_EQ(PkTestCommittedBytes(), c.pages * kPage);
        EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
        EXPECT_EQ(PkTestCommittedBytes(), 0u);
        EXPECT_EQ(PkTestReservedBytes(), 0u);
    }
}

TEST_F(VirtualMemoryTest, DecommittedPagesReadZeroWhenCommittedAgain) {
    uint8_t* base = Reserve(4 * kPage);
    ASSERT_NE(VirtualAlloc(base, 4 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    for (SIZE_T i = 0; i < 4 * kPage; ++i) ASSERT_EQ(base[i], 0);
    memset(base, 0x5A, 4 * kPage);
    // Decommit one byte of page 1: the whole page goes, its neighbours stay.
    EXPECT_TRUE(VirtualFree(base + kPage + 7, 1, MEM_DECOMMIT));
    EXPECT_EQ(PkTestCommittedBytes(), 3 * kPage);
    ASSERT_NE(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(base[kPage - 1], 0x5A);
    for (SIZE_T i = kPage; i < 2 * kPage; ++i) ASSERT_EQ(base[i], 0) << i;
    EXPECT_EQ(base[2 * kPage], 0x5A);
    // bytes = 0 at the base decommits everything.
    EXPECT_TRUE(VirtualFree(base, 0, MEM_DECOMMIT));
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    EXPECT_EQ(PkTestReservedBytes(), 4 * kPage);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
}

TEST_F(VirtualMemoryTest, ReserveAndCommitTogether) {
    uint8_t* p = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 3 * kPage + 5, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PkTestCommittedBytes(), 4 * kPage);
    p[4 * kPage - 1] = 1;  // the last page is usable
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
}

TEST_F(VirtualMemoryTest, BadCallsFail) {
    uint8_t* base = Reserve(2 * kPage);
    int local = 0;
    struct Case {
        const char* what;
        BOOL result;
    } cases[] = {
        {"release with bytes", VirtualFree(base, kPage, MEM_RELEASE)},
        {"release inside", VirtualFree(base + kPage, 0, MEM_RELEASE)},
        {"release foreign", VirtualFree(&local, 0, MEM_RELEASE)},
        {"decommit outside", VirtualFree(base + kPage, 2 * kPage, MEM_DECOMMIT)},
        {"both kinds", VirtualFree(base, 0, MEM_RELEASE | MEM_DECOMMIT)},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(VirtualAlloc(base + kPage, 2 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_ADDRESS});
    EXPECT_EQ(VirtualAlloc(&local, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    EXPECT_EQ(PkTestReservedBytes(), 2 * kPage);
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(base, 0, MEM_RELEASE));  // released twice
}

TEST_F(VirtualMemoryTest, InjectedCommitFailureCommitsNothing) {
    uint8_t* base = Reserve(4 * kPage);
    PkTestFailNth(PkFail::Commit, 2);
    EXPECT_NE(VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
    EXPECT_EQ(PkTestCommittedBytes(), kPage);
    EXPECT_NE(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(PkTestCalls(PkFail::Commit), 3);

    // A failed commit of a reserve-and-commit leaves no reservation behind.
    PkTestFailNth(PkFail::Commit, 1);
    EXPECT_EQ(VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(PkTestReservedBytes(), 4 * kPage);

    PkTestFailNth(PkFail::Reserve, 1);
    EXPECT_EQ(Reserve(kPage), nullptr);
    EXPECT_EQ(PkTestReservedBytes(), 4 * kPage);
}

TEST_F(VirtualMemoryTest, ResetReleasesLeakedReservations) {
    uint8_t* base = Reserve(16 * kPage);
    VirtualAlloc(base, 3 * kPage, MEM_COMMIT, PAGE_READWRITE);
    Reserve(kPage);
    PkTestReset();
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    // The address space is gone: it can be reserved again at the same place.
    void* again = VirtualAlloc(base, 16 * kPage, MEM_RESERVE, PAGE_NOACCESS);
    EXPECT_EQ(again, base);
}
