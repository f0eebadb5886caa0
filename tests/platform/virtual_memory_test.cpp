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

// Memory is reused from page to page: decommitted pages and released
// reservations keep their memory, and whatever was kept reads as zero once
// committed again, without touching pages that stay committed.
TEST_F(VirtualMemoryTest, ReusedMemoryReadsZeroAndLeavesCommittedPagesAlone) {
    uint8_t* base = Reserve(8 * kPage);
    ASSERT_NE(VirtualAlloc(base, 8 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    memset(base, 0x5A, 8 * kPage);
    // Pages 2 and 3 go; committing pages 1 to 3 again (as a band that shares
    // page 1 with its committed neighbour) keeps page 1 and zeroes 2 and 3.
    EXPECT_TRUE(VirtualFree(base + 2 * kPage, 2 * kPage, MEM_DECOMMIT));
    EXPECT_EQ(PkTestCommittedBytes(), 6 * kPage);
    ASSERT_NE(VirtualAlloc(base + kPage + 100, 3 * kPage - 100, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(PkTestCommittedBytes(), 8 * kPage);
    EXPECT_EQ(base[2 * kPage - 1], 0x5A);
    for (SIZE_T i = 2 * kPage; i < 4 * kPage; ++i) ASSERT_EQ(base[i], 0) << i;
    EXPECT_EQ(base[4 * kPage], 0x5A);
    // A read-only commit of a kept page reads zero too.
    EXPECT_TRUE(VirtualFree(base + 5 * kPage, kPage, MEM_DECOMMIT));
    ASSERT_NE(VirtualAlloc(base + 5 * kPage, kPage, MEM_COMMIT, PAGE_READONLY), nullptr);
    for (SIZE_T i = 5 * kPage; i < 6 * kPage; ++i) ASSERT_EQ(base[i], 0) << i;

    // Released with pages in use, the address space serves the next
    // reservation that fits: every page of it reads zero once committed.
    EXPECT_TRUE(VirtualFree(base, 0, MEM_RELEASE));
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    uint8_t* again = Reserve(6 * kPage);
    EXPECT_EQ(again, base);
    EXPECT_EQ(PkTestReservedBytes(), 6 * kPage);
    EXPECT_EQ(VirtualAlloc(again + 6 * kPage, 1, MEM_COMMIT, PAGE_READWRITE), nullptr)
        << "the reservation ends where it was asked to";
    ASSERT_NE(VirtualAlloc(again, 6 * kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    for (SIZE_T i = 0; i < 6 * kPage; ++i) ASSERT_EQ(again[i], 0) << i;
    memset(again, 0x33, 6 * kPage);
    EXPECT_TRUE(VirtualFree(again, 0, MEM_RELEASE));
    // A larger one gets new address space; an address inside the kept space
    // can still be asked for; injected failures still count every call.
    uint8_t* large = Reserve(64 * kPage);
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(VirtualFree(large, 0, MEM_RELEASE));
    EXPECT_EQ(VirtualAlloc(large + kPage, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), large + kPage);
    EXPECT_EQ(large[kPage], 0);
    EXPECT_TRUE(VirtualFree(large + kPage, 0, MEM_RELEASE));
    PkTestFailNth(PkFail::Reserve, 1);
    EXPECT_EQ(Reserve(kPage), nullptr);
    uint8_t* small = static_cast<uint8_t*>(VirtualAlloc(nullptr, kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small[0], 0);
    EXPECT_TRUE(VirtualFree(small, 0, MEM_RELEASE));
}
