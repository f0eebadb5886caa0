// Test controls of the platform layer. Only the static test build
// (pelk4platform_test) provides them; the shipping library does not export them.
//
// Failure injection, counters of what the renderer holds, captured output
// (debug strings, message boxes, status messages, spooler calls), folder
// overrides, and one reset of all module-wide state of the platform layer.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// Kinds of call that can be made to fail.
enum class PkFail {
    GlobalAlloc,
    Reserve,          // VirtualAlloc with MEM_RESERVE
    Commit,           // VirtualAlloc with MEM_COMMIT
    WritePrinter,
    StartPagePrinter,
    EndPagePrinter,
    FileCreate,       // CreateFile, GetTempFileName's exclusive create
    FileWrite,        // WriteFile
    kCount
};

// Makes the n-th call of that kind from now fail (n = 1: the next one).
// n = 0 cancels. Each armed failure fires once.
void PkTestFailNth(PkFail kind, int n);
// Makes every call of that kind from the n-th from now on fail (until
// reset; n = 0 cancels).
void PkTestFailFrom(PkFail kind, int n);
// Number of calls of that kind since the last reset.
int PkTestCalls(PkFail kind);

// What the renderer holds now.
int PkTestLiveGlobalBlocks();
SIZE_T PkTestReservedBytes();
SIZE_T PkTestCommittedBytes();
int PkTestOpenFiles();

// Captured output since the last reset.
const std::vector<std::string>& PkTestDebugStrings();  // UTF-8
struct PkTestBox {
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    UINT type;
    int answer;
};
const std::vector<PkTestBox>& PkTestMessageBoxes();
// Answers for the next boxes, in order (IDOK, IDYES, ...); afterwards the
// default rule applies.
void PkTestQueueDialogAnswers(std::vector<int> answers);

// Every status message sent (SendMessage WM_COPYDATA), whether or not a
// socket received it: the window name, dwData and the payload bytes.
struct PkTestMessage {
    std::string window;
    uint32_t dwData;
    std::vector<uint8_t> payload;
};
const std::vector<PkTestMessage>& PkTestStatusMessages();

// A recording printer: registers `name` with a sink that records every call
// (also for documents written to an output file, whose bytes it does not see).
struct PkTestSpoolCall {
    std::string call;  // "StartDoc", "StartPage", "Write", "EndPage", "EndDoc", "Close"
    std::vector<uint8_t> bytes;  // for Write
    std::string docName;         // for StartDoc
    std::string outputFile;      // for StartDoc ("" = none)
};
void PkTestRegisterRecordingPrinter(const char* name, const char* port);
const std::vector<PkTestSpoolCall>& PkTestSpoolCalls();
// All bytes written to the recording printers, in order.
std::vector<uint8_t> PkTestSpoolBytes();

// Folder overrides (empty = the normal rule).
void PkTestSetTempDir(const std::string& dir);
void PkTestSetSystemDir(const std::string& dir);
void PkTestSetRuntimeDir(const std::string& dir);
// Path reported for a module handle that has no file of its own (static
// test builds, where the renderer is not a shared library).
void PkTestSetModulePath(const std::string& name, const std::string& path);

// Resets every module-wide state of the platform layer: failure injection,
// call counters, captured output, queued answers, printers and printer
// handles, overrides, window handles. Leaked global blocks, reservations and
// open files are released and forgotten; libraries still loaded through
// LoadLibrary are freed.
void PkTestReset();
