// One reset puts the whole platform layer back to its starting state.
#include <cstdlib>

#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/scratch.h"

using ResetTest = PlatformTest;

// Leaves heap blocks, a partly committed reservation, an open file, an unfinished print document,
// captured messages, an armed failure and path overrides behind, then resets once and looks for
// traces of them. The call counters are read before the probes that follow them, because those
// probes call the platform again and would be counted.
TEST_F(ResetTest, LeavesNothingLiveOrArmed) {
    ScratchFolder dir;
    GlobalLock(GlobalAlloc(GHND, 100));
    GlobalAlloc(GPTR, 100);
    void* band = VirtualAlloc(nullptr, 1 << 20, MEM_RESERVE, PAGE_NOACCESS);
    VirtualAlloc(band, 4096, MEM_COMMIT, PAGE_READWRITE);
    // Share mode 0 makes this open exclusive, so the reopening at the end of the test depends on
    // the reset having closed this handle.
    CreateFileA(dir.file("open").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    PkTestRegisterRecordingPrinter("Rec", "FILE:");
    HANDLE printer = nullptr;
    OpenPrinterA("Rec", &printer, nullptr);
    DOC_INFO_2A info{const_cast<char*>("doc"), nullptr, nullptr, 0, 0};
    StartDocPrinterA(printer, 2, &info);
    WritePrinter(printer, "x", 1, nullptr);
    OutputDebugStringA("debug");
    MessageBoxA(nullptr, "t", "c", MB_OK);
    // IDNO differs from the IDYES expected after the reset, so an answer left in the queue would
    // show up there.
    PkTestQueueDialogAnswers({IDNO});
    // Armed after the two allocations above, so that it can't stop them from leaving live blocks.
    PkTestFailFrom(PkFail::GlobalAlloc, 1);
    PkTestSetSystemDir(dir.file("sys"));
    PkTestSetModulePath("pelk4um.dll", "/x/libpelk4um.so");

    PkTestReset();

    EXPECT_EQ(PkTestLiveGlobalBlocks(), 0);
    EXPECT_EQ(PkTestReservedBytes(), 0u);
    EXPECT_EQ(PkTestCommittedBytes(), 0u);
    EXPECT_EQ(PkTestOpenFiles(), 0);
    EXPECT_TRUE(PkTestSpoolCalls().empty());
    EXPECT_TRUE(PkTestDebugStrings().empty());
    EXPECT_TRUE(PkTestMessageBoxes().empty());
    for (int k = 0; k < static_cast<int>(PkFail::kCount); ++k)
        EXPECT_EQ(PkTestCalls(static_cast<PkFail>(k)), 0) << k;
    EXPECT_NE(GlobalAlloc(GPTR, 1), nullptr);  // disarmed
    EXPECT_FALSE(WritePrinter(printer, "x", 1, nullptr));  // handle forgotten
    HANDLE again = nullptr;
    EXPECT_FALSE(OpenPrinterA("Rec", &again, nullptr));  // printer gone
    EXPECT_EQ(GetModuleHandleA("pelk4um.dll"), nullptr);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDYES);
    const char* env = getenv("PELK4_SYSTEM_DIR");
    // Copied, because the setenv below may invalidate the storage that getenv points to.
    std::string saved = env != nullptr ? env : "";
    setenv("PELK4_SYSTEM_DIR", dir.file("env").c_str(), 1);
    char sys[MAX_PATH];
    GetSystemDirectoryA(sys, MAX_PATH);
    EXPECT_EQ(std::string(sys), dir.file("env"));  // the override is gone
    if (env != nullptr)
        setenv("PELK4_SYSTEM_DIR", saved.c_str(), 1);
    else
        unsetenv("PELK4_SYSTEM_DIR");
    // The file that was left open can be opened exclusively again.
    HANDLE h = CreateFileA(dir.file("open").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}
