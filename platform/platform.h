// The platform layer: the Windows services the renderer calls, implemented on
// POSIX. Function names follow the Windows calls they stand in for; the types
// are the minimal ones of wintypes.h. Functions that take a text come in an
// 8-bit and a 16-bit (UTF-16) form, as overloads of one name and, where the
// renderer names one form explicitly, under the A/W name as well.
//
// Services: global memory, virtual memory, files and folders, debugger output,
// message boxes, window messages (the status-monitor socket), modules, last
// error, and the spooler (printer table, printer documents and their sinks).
// Everything here is the only code of the project that calls POSIX directly.
#pragma once

#include <string>

#include "platform/wintypes.h"

// ------------------------------------------------------------ text encodings
// UTF-16 <-> UTF-8; invalid sequences become U+FFFD.
PK_API std::string PkUtf8(const char16_t* text);
PK_API std::u16string PkUtf16(const std::string& text);

// ---------------------------------------------------------------- last error
PK_API DWORD GetLastError();
PK_API void SetLastError(DWORD code);
// System message text for an error code (strerror on this platform) into
// buf (at most size characters including the NUL). Returns characters written.
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
// Only FORMAT_MESSAGE_FROM_SYSTEM is served; the text has no line end.
// A buffer too short for the whole text: 0 and "insufficient buffer".
PK_API DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD code, DWORD lang, char* buf,
                            DWORD size, void* args);

// Error codes set by this layer (the Windows values). A failure of the
// operating system that none of them describes is reported as
// PK_ERROR_ERRNO_BASE | errno (bit 29 marks codes of the application).
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_WRITE_PROTECT 19
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_BROKEN_PIPE 109
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_DISK_FULL 112
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_INVALID_NAME 123
#define ERROR_INVALID_LEVEL 124
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_NOT_LOCKED 158
#define ERROR_ALREADY_EXISTS 183
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MR_MID_NOT_FOUND 317
#define ERROR_INVALID_ADDRESS 487
#define ERROR_IO_DEVICE 1117
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_PRINTER_NAME 1801
#define ERROR_INVALID_PRINTER_STATE 1906
#define ERROR_SPL_NO_STARTDOC 3003
#define PK_ERROR_ERRNO_BASE 0x20000000u

// ------------------------------------------------------------- global memory
// A handle table over the C heap. Fixed blocks: the handle is the address.
// Movable blocks: the handle is a table entry; GlobalLock gives a stable
// address and counts locks. GlobalHandle maps any block's address back to
// its handle and gives NULL for an address that is not a live block.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

PK_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
PK_API LPVOID GlobalLock(HGLOBAL h);
PK_API BOOL GlobalUnlock(HGLOBAL h);
PK_API HGLOBAL GlobalHandle(LPCVOID p);
// Returns NULL once freed, the handle itself when it is not a live block.
PK_API HGLOBAL GlobalFree(HGLOBAL h);
PK_API SIZE_T GlobalSize(HGLOBAL h);

// ------------------------------------------------------------ virtual memory
// Reserve = mmap(PROT_NONE); commit = mprotect read-write (pages read as zero
// when first committed); decommit = madvise(MADV_DONTNEED) + PROT_NONE;
// release = munmap. Commit and decommit act on whole pages that contain any
// byte of the range, as on Windows.
#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

PK_API LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect);
// MEM_RELEASE needs the base of a reservation and bytes = 0; MEM_DECOMMIT
// with bytes = 0 at a reservation's base decommits all of it.
PK_API BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type);

// --------------------------------------------------------------------- files
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1
#define FILE_SHARE_WRITE 0x2
#define FILE_SHARE_DELETE 0x4
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// Paths use '/'; a '\' in a path given to any call of this layer is taken
// as a separator too. Sharing is enforced among the handles of this process
// as Windows does: a file opened with share mode 0 cannot be opened again
// (nor deleted) until it is closed. Created files get mode 0600.
PK_API HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void* security,
                          DWORD disposition, DWORD attributes, HANDLE templ);
PK_API HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share, void* security,
                          DWORD disposition, DWORD attributes, HANDLE templ);
inline HANDLE CreateFile(const char* p, DWORD a, DWORD s, void* sec, DWORD d, DWORD at, HANDLE t) {
    return CreateFileA(p, a, s, sec, d, at, t);
}
inline HANDLE CreateFile(const char16_t* p, DWORD a, DWORD s, void* sec, DWORD d, DWORD at,
                         HANDLE t) {
    return CreateFileW(p, a, s, sec, d, at, t);
}
PK_API BOOL ReadFile(HANDLE file, LPVOID buf, DWORD bytes, DWORD* read, void* overlapped);
PK_API BOOL WriteFile(HANDLE file, LPCVOID buf, DWORD bytes, DWORD* written, void* overlapped);
PK_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
PK_API DWORD GetFileSize(HANDLE file, DWORD* high);
PK_API BOOL CloseHandle(HANDLE h);
PK_API BOOL DeleteFileA(const char* path);
PK_API BOOL DeleteFileW(const char16_t* path);
inline BOOL DeleteFile(const char* p) { return DeleteFileA(p); }
inline BOOL DeleteFile(const char16_t* p) { return DeleteFileW(p); }
PK_API DWORD GetFileAttributesA(const char* path);
PK_API DWORD GetFileAttributesW(const char16_t* path);
inline DWORD GetFileAttributes(const char* p) { return GetFileAttributesA(p); }
inline DWORD GetFileAttributes(const char16_t* p) { return GetFileAttributesW(p); }

// Temporary folder: $TMPDIR, else /tmp; written with a trailing '/'.
// Returns its length, or the size needed (with NUL) when the buffer is short.
PK_API DWORD GetTempPathA(DWORD size, char* buf);
PK_API DWORD GetTempPathW(DWORD size, char16_t* buf);
inline DWORD GetTempPath(DWORD n, char* b) { return GetTempPathA(n, b); }
inline DWORD GetTempPath(DWORD n, char16_t* b) { return GetTempPathW(n, b); }
// Unique name "<folder>/<prefix up to 3 chars><hex>.tmp", created exclusively
// (mode 0600) when unique is 0. out holds MAX_PATH characters.
PK_API UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out);
PK_API UINT GetTempFileNameW(const char16_t* folder, const char16_t* prefix, UINT unique,
                             char16_t* out);
inline UINT GetTempFileName(const char* f, const char* p, UINT u, char* o) {
    return GetTempFileNameA(f, p, u, o);
}
inline UINT GetTempFileName(const char16_t* f, const char16_t* p, UINT u, char16_t* o) {
    return GetTempFileNameW(f, p, u, o);
}
// System directory: $PELK4_SYSTEM_DIR, else $XDG_DATA_HOME/pelk4, else
// ~/.local/share/pelk4; created on first use; no trailing separator.
PK_API UINT GetSystemDirectoryA(char* buf, UINT size);
PK_API UINT GetSystemDirectoryW(char16_t* buf, UINT size);
inline UINT GetSystemDirectory(char* b, UINT n) { return GetSystemDirectoryA(b, n); }
inline UINT GetSystemDirectory(char16_t* b, UINT n) { return GetSystemDirectoryW(b, n); }

// ----------------------------------------------------------- debugger output
// Captured always (for the tests); echoed to standard error when PELK4_DEBUG is set.
PK_API void OutputDebugStringA(const char* text);
PK_API void OutputDebugStringW(const char16_t* text);
inline void OutputDebugString(const char* t) { OutputDebugStringA(t); }
inline void OutputDebugString(const char16_t* t) { OutputDebugStringW(t); }

// ------------------------------------------------------------- message boxes
// No desktop: caption and text go to standard error; the answer comes from
// PELK4_DIALOG (ok, cancel, yes, no, abort, retry, ignore) when the box has
// that button, else Cancel when the box has it, else the box's first button.
#define MB_OK 0x00000000
#define MB_OKCANCEL 0x00000001
#define MB_ABORTRETRYIGNORE 0x00000002
#define MB_YESNOCANCEL 0x00000003
#define MB_YESNO 0x00000004
#define MB_RETRYCANCEL 0x00000005
#define MB_ICONHAND 0x00000010
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONQUESTION 0x00000020
#define MB_ICONEXCLAMATION 0x00000030
#define MB_ICONINFORMATION 0x00000040
#define MB_SYSTEMMODAL 0x00001000
#define MB_SETFOREGROUND 0x00010000
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
PK_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
PK_API int MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption, UINT type);
inline int MessageBox(HWND o, const char* t, const char* c, UINT ty) { return MessageBoxA(o, t, c, ty); }
inline int MessageBox(HWND o, const char16_t* t, const char16_t* c, UINT ty) {
    return MessageBoxW(o, t, c, ty);
}

// ----------------------------------------------------------- window messages
// A "window" is a Unix datagram socket named after the window name in
// $PELK4_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the private folder
// pelk4-<uid> of the temporary folder (mode 0700, checked). FindWindow finds it
// when the socket exists; SendMessage(WM_COPYDATA) sends one datagram:
// u32 dwData, u32 cbData, then cbData payload bytes (little-endian). There
// is no reply; it returns TRUE when the datagram was delivered. A socket
// that nobody reads fails silently (FALSE), it never blocks the sender.
#define WM_COPYDATA 0x004A
struct COPYDATASTRUCT {
    uintptr_t dwData;
    DWORD cbData;
    LPVOID lpData;
};
PK_API HWND FindWindowA(const char* className, const char* windowName);
PK_API HWND FindWindowW(const char16_t* className, const char16_t* windowName);
inline HWND FindWindow(const char* c, const char* w) { return FindWindowA(c, w); }
inline HWND FindWindow(const char16_t* c, const char16_t* w) { return FindWindowW(c, w); }
PK_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
PK_API LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessage(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessageA(h, m, w, l); }
// Path of the socket that stands for a window name (for the host's monitor).
// Returns the length written, 0 when it does not fit or the private folder is
// refused (last error ERROR_ACCESS_DENIED).
PK_API DWORD PkWindowSocketPath(const char* windowName, char* out, DWORD size);

// ------------------------------------------------------------------- modules
// dlopen / dlsym / dlclose. GetModuleHandle finds a loaded module by its file
// name (case-insensitive; a ".dll" ending also matches the same name with
// ".so" and a "lib" prefix, a name without extension gets ".dll"); NULL is
// the program itself. GetModuleFileName gives its full path, cut to size - 1
// characters and a NUL when the buffer is short (then it returns size).
PK_API HMODULE LoadLibraryA(const char* path);
PK_API BOOL FreeLibrary(HMODULE module);
PK_API FARPROC GetProcAddress(HMODULE module, const char* name);
PK_API HMODULE GetModuleHandleA(const char* name);
PK_API HMODULE GetModuleHandleW(const char16_t* name);
PK_API DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size);
PK_API DWORD GetModuleFileNameW(HMODULE module, char16_t* buf, DWORD size);
inline HMODULE LoadLibrary(const char* p) { return LoadLibraryA(p); }
inline HMODULE GetModuleHandle(const char* n) { return GetModuleHandleA(n); }
inline HMODULE GetModuleHandle(const char16_t* n) { return GetModuleHandleW(n); }
inline DWORD GetModuleFileName(HMODULE m, char* b, DWORD n) { return GetModuleFileNameA(m, b, n); }
inline DWORD GetModuleFileName(HMODULE m, char16_t* b, DWORD n) {
    return GetModuleFileNameW(m, b, n);
}
// The module that holds the given address (dladdr), for "own module" lookups.
PK_API HMODULE PkModuleOfAddress(const void* address);

// ------------------------------------------------------------------- spooler
// A printer table: the host registers printers (name, port, sink). Handles
// from OpenPrinter refer to one entry; WritePrinter hands the bytes to the
// entry's sink, or to the output file that StartDocPrinter named (an output
// file equal to the printer's own port name means the printer's sink).
struct PRINTER_INFO_2W {
    char16_t* pServerName;
    char16_t* pPrinterName;
    char16_t* pShareName;
    char16_t* pPortName;
    char16_t* pDriverName;
    char16_t* pComment;
    char16_t* pLocation;
    void* pDevMode;
    char16_t* pSepFile;
    char16_t* pPrintProcessor;
    char16_t* pDatatype;
    char16_t* pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct DOC_INFO_1A {
    char* pDocName;
    char* pOutputFile;
    char* pDatatype;
};
struct DOC_INFO_2A {
    char* pDocName;
    char* pOutputFile;
    char* pDatatype;
    DWORD dwMode;
    DWORD JobId;
};

// What a printer's output goes to. Every spooler call of a document reaches
// it in order (also for a document written to an output file, whose bytes
// then go to the file instead of write); a callback that returns false makes
// the spooler call fail. close comes with ClosePrinter.
struct PkPrinterSink {
    void* context;
    bool (*startDoc)(void* context, const char* docName, const char* outputFile);
    bool (*startPage)(void* context);
    bool (*write)(void* context, const void* data, DWORD bytes);
    bool (*endPage)(void* context);
    bool (*endDoc)(void* context);
    void (*close)(void* context);
};
// Registers (or replaces) a printer; sink may be NULL for a printer whose
// documents only go to output files. Returns FALSE when the table is full.
PK_API BOOL PkRegisterPrinter(const char* name, const char* port, const PkPrinterSink* sink);
PK_API void PkUnregisterPrinter(const char* name);
// A printer handle for the host to pass to the spooler edition, as the
// spooler would (the same as OpenPrinterA without defaults).
PK_API BOOL OpenPrinterA(const char* name, HANDLE* printer, void* defaults);
PK_API BOOL ClosePrinter(HANDLE printer);
// Levels 1 and 2. With pOutputFile set the document's bytes go to that file
// (created or truncated). Returns the job id (> 0), or 0.
PK_API DWORD StartDocPrinterA(HANDLE printer, DWORD level, const void* docInfo);
PK_API BOOL StartPagePrinter(HANDLE printer);
PK_API BOOL WritePrinter(HANDLE printer, LPCVOID data, DWORD bytes, DWORD* written);
PK_API BOOL EndPagePrinter(HANDLE printer);
PK_API BOOL EndDocPrinter(HANDLE printer);
// Level 2 only. The printer and port names are stored in buf after the
// structure. With a short buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the
// size needed in *needed.
PK_API BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buf, DWORD size, DWORD* needed);
