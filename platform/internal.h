// What the services of the platform layer share among themselves: failure
// injection, error-code mapping, path translation, handle numbering, the
// folder rules, output copying and the capture of what the layer shows.
// Nothing here is exported from the shared library (hidden visibility).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testctl.h"

// The test form of the layer keeps what it shows (debug strings, boxes,
// status messages) for the tests; the shipping form keeps nothing.
#ifdef PELK4_PLATFORM_TESTCTL
inline constexpr bool kPkCapture = true;
#else
inline constexpr bool kPkCapture = false;
#endif

// ------------------------------------------------------- failure injection
// Counts one call of the kind and tells whether it is to fail.
bool PkFailNow(PkFail kind);
void PkFailArmNth(PkFail kind, int n);
void PkFailArmFrom(PkFail kind, int n);
int PkFailCalls(PkFail kind);
void PkFailReset();

// ------------------------------------------------------------------ errors
// The code that stands for an errno value: a Windows code where one fits,
// else PK_ERROR_ERRNO_BASE | errno.
DWORD PkErrorFromErrno(int err);
// The same for a failed open or stat of path: ENOENT becomes "path not
// found" when the folder of path does not exist.
DWORD PkErrorForPath(int err, const std::string& path);
// Sets the last error to code and returns value (for one-line failures).
template <typename T>
T PkFailWith(DWORD code, T value) {
    SetLastError(code);
    return value;
}

// ------------------------------------------------------------------- paths
// A path as given by a caller, with '\' separators turned into '/'.
std::string PkPath(const char* path);
std::string PkPath(const char16_t* path);
// The folder part of a path ("." when it has none).
std::string PkFolderOf(const std::string& path);
// Creates a folder and its missing parents (mode 0700). Returns errno or 0.
int PkMakeFolders(const std::string& path);

// Writes all bytes to a descriptor (retrying interrupted and partial
// writes). Returns 0, or the error code; done tells how many were written.
DWORD PkWriteAll(int fd, const void* data, DWORD bytes, DWORD& done);

// ----------------------------------------------------------------- handles
// Handle values for files, printers and windows: one sequence for all, so a
// handle of one kind is never taken for another. Values are small multiples
// of 4, never a heap address.
inline uintptr_t PkNewHandleValue() {
    static std::atomic<uintptr_t> next{0x1000};
    uintptr_t v = next.fetch_add(4);
    if (v == 0) v = next.fetch_add(4);  // wrapped: never hand out 0
    return v;
}

// ----------------------------------------------------------------- folders
std::string PkTempFolder();     // with a trailing '/'
// The folder of the status-monitor sockets, without a trailing '/'; empty
// when the private fallback folder is refused (see PkPrivateFolder).
std::string PkRuntimeFolder();
// dir, created with mode 0700 when missing, when it is a folder (not a
// symbolic link) owned by this user and of mode 0700; else empty (the reason
// traced).
std::string PkPrivateFolder(const std::string& dir);
// The system folder (no trailing '/'), created when missing. Returns 0 on
// success, else an error code.
DWORD PkSystemFolder(std::string& out);
void PkSetFolderOverride(int which, const std::string& dir);  // 0 temp, 1 system, 2 runtime
void PkFoldersReset();

// --------------------------------------------------------- copying results
// Copies a UTF-8 text into buf (size characters, in the buffer's encoding).
// Fits: returns the characters written without the NUL. Short: writes
// nothing and returns the size needed with the NUL.
DWORD PkCopyOrNeed(const std::string& text, char* buf, DWORD size);
DWORD PkCopyOrNeed(const std::string& text, char16_t* buf, DWORD size);
// Copies at most size - 1 characters and a NUL. Returns the characters
// written, or size when the text was cut (last error "insufficient buffer").
DWORD PkCopyTruncate(const std::string& text, char* buf, DWORD size);
DWORD PkCopyTruncate(const std::string& text, char16_t* buf, DWORD size);

// ---------------------------------------------------------- debug tracing
// A line on standard error when PELK4_DEBUG is set (not captured).
bool PkDebugEnabled();
void PkTrace(const std::string& line);

// ----------------------------------------------------------------- capture
void PkCaptureDebugString(const std::string& text);
void PkCaptureBox(const PkTestBox& box);
void PkCaptureMessage(const PkTestMessage& message);
// The next queued dialog answer, or 0 when none is queued.
int PkTakeQueuedAnswer();
void PkQueueAnswers(std::vector<int> answers);
const std::vector<std::string>& PkCapturedDebugStrings();
const std::vector<PkTestBox>& PkCapturedBoxes();
const std::vector<PkTestMessage>& PkCapturedMessages();
void PkCaptureReset();

// ----------------------------------------------------- state of services
int PkGlobalLiveBlocks();
void PkGlobalReset();
SIZE_T PkVirtualReservedBytes();
SIZE_T PkVirtualCommittedBytes();
void PkVirtualReset();
int PkFilesOpen();
void PkFilesReset();
void PkWindowsReset();
void PkModulesReset();
void PkModuleSetOverride(const std::string& name, const std::string& path);
void PkSpoolerReset();
