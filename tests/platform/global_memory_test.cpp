// Global memory: fixed and movable blocks, locking, mapping addresses back
// to handles, and frees of handles that are not live.
#include <cstring>

#include "platform/platform.h"
#include "tests/common/fixture.h"

using GlobalMemoryTest = PlatformTest;

// With GPTR the handle and the memory address are the same value, so locking and the way back from
// address to handle both return h, and the block can be used without a lock.
TEST_F(GlobalMemoryTest, FixedBlockHandleIsItsAddress) {
    HGLOBAL h = GlobalAlloc(GPTR, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalLock(h), h);
    EXPECT_EQ(GlobalHandle(h), h);
    EXPECT_EQ(GlobalSize(h), 100u);
    const uint8_t* p = static_cast<const uint8_t*>(h);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(GlobalFree(h), nullptr);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(GlobalMemoryTest, MovableBlockLocksToStableAddressAndCountsLocks) {
    // GHND gives a movable, zeroed block whose handle differs from its address; the address has to
    // be fetched with GlobalLock.
    HGLOBAL h = GlobalAlloc(GHND, 4096);
    ASSERT_NE(h, nullptr);
    void* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, h);
    memset(p, 0xAB, 4096);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalHandle(p), h);
    EXPECT_TRUE(GlobalUnlock(h));                    // still locked once
    EXPECT_FALSE(GlobalUnlock(h));                   // now unlocked
    // Two locks were taken, so the first unlock leaves one and returns true, and the second
    // reaches zero and returns false. That false is no failure: only the last error separates it
    // from unlocking a block that was not locked.
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SUCCESS});
    EXPECT_FALSE(GlobalUnlock(h));                   // was not locked
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_LOCKED});
    EXPECT_EQ(GlobalLock(h), p);                     // contents and address kept
    EXPECT_EQ(static_cast<uint8_t*>(p)[4095], 0xAB);
    EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST_F(GlobalMemoryTest, ZeroInitOnlyWhenAsked) {
    // A block that reuses freed, dirty heap memory must still be zero with
    // GMEM_ZEROINIT.
    for (int round = 0; round < 8; ++round) {
        // Freeing a dirty block of the same size makes its reuse likely, but no heap promises it,
        // hence several rounds.
        HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, 256);
        memset(dirty, 0xFF, 256);
        GlobalFree(dirty);
        HGLOBAL h = GlobalAlloc(GHND, 256);
        const uint8_t* p = static_cast<const uint8_t*>(GlobalLock(h));
        for (int i = 0; i < 256; ++i) ASSERT_EQ(p[i], 0);
        GlobalFree(h);
    }
}

TEST_F(GlobalMemoryTest, AddressesThatAreNoLiveBlockGiveNull) {
    HGLOBAL h = GlobalAlloc(GHND, 64);
    char* p = static_cast<char*>(GlobalLock(h));
    int local = 0;
    EXPECT_EQ(GlobalHandle(p + 1), nullptr);  // inside a block, not its start
    EXPECT_EQ(GlobalHandle(&local), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    EXPECT_EQ(GlobalLock(p), nullptr);  // a movable block's address is not its handle
    GlobalFree(h);
    // The old address is only looked up here, not read through, since its memory is gone.
    EXPECT_EQ(GlobalHandle(p), nullptr);  // freed
}

TEST_F(GlobalMemoryTest, FreeOfHandleThatIsNotLiveReturnsIt) {
    HGLOBAL movable = GlobalAlloc(GHND, 16);
    HGLOBAL fixed = GlobalAlloc(GPTR, 16);
    ASSERT_EQ(GlobalFree(movable), nullptr);
    ASSERT_EQ(GlobalFree(fixed), nullptr);
    int local = 0;
    HGLOBAL foreign[] = {movable, fixed, &local, reinterpret_cast<HGLOBAL>(0x1234)};
    for (HGLOBAL h : foreign) {
        // Cleared so that the error left by the handle before cannot satisfy the check.
        SetLastError(0);
        // GlobalFree returns null on success and the handle itself on failure.
        EXPECT_EQ(GlobalFree(h), h);
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalSize(h), 0u);
    }
    // Null is accepted as nothing to free, which also returns null.
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
}

TEST_F(GlobalMemoryTest, InjectedFailureHitsTheNthCallOnly) {
    PkTestFailNth(PkFail::GlobalAlloc, 2);
    HGLOBAL a = GlobalAlloc(GHND, 8);
    HGLOBAL b = GlobalAlloc(GHND, 8);
    HGLOBAL c = GlobalAlloc(GHND, 8);
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(PkTestCalls(PkFail::GlobalAlloc), 3);
    // The failed call must not count as a block: only a and c are live.
    EXPECT_EQ(PkTestLiveGlobalBlocks(), 2);

    PkTestFailFrom(PkFail::GlobalAlloc, 1);
    EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);
    EXPECT_EQ(GlobalAlloc(GPTR, 8), nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NOT_ENOUGH_MEMORY});
    // Start 0 switches the injected failures off again.
    PkTestFailFrom(PkFail::GlobalAlloc, 0);
    EXPECT_NE(GlobalAlloc(GPTR, 8), nullptr);
}
