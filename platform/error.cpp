// The calling thread's last error, the codes that stand for errno values,
// and the system texts of the codes.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/internal.h"

namespace {

// Keeps one last-error value per thread and translates between errno values, error codes and their
// texts. Failures enter as errno through PkErrorFromErrno or PkErrorForPath, and the resulting
// code can later be turned into text by FormatMessageA. An errno with no row in the table travels
// inside the code itself, so its text can still be found. The tables are constant, so the thread's
// own value is the only state here that changes.
thread_local DWORD tLastError = ERROR_SUCCESS;

struct ErrnoCode {
    int err;
    DWORD code;
};
// errno values this layer meets and the code that stands for each. The
// first row of a code also gives its text (strerror of that errno).
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},     {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},      {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},      {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},  {EROFS, ERROR_WRITE_PROTECT},
    {EEXIST, ERROR_FILE_EXISTS},        {EINVAL, ERROR_INVALID_PARAMETER},
    {EPIPE, ERROR_BROKEN_PIPE},         {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},          {EFBIG, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE}, {ELOOP, ERROR_INVALID_NAME},
    {EIO, ERROR_IO_DEVICE},             {ECONNREFUSED, ERROR_BROKEN_PIPE},
};

struct CodeText {
    DWORD code;
    const char* text;
};
// Codes with no errno of their own.
constexpr CodeText kCodeTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_WRITE_FAULT, "The device cannot be written to."},
    {ERROR_READ_FAULT, "The device cannot be read from."},
    {ERROR_SHARING_VIOLATION, "The file is in use by another open handle that does not share it."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_INVALID_LEVEL, "The information level is not supported."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, "The file pointer cannot be set before the beginning of the file."},
    {ERROR_NOT_LOCKED, "The memory block is not locked."},
    {ERROR_ALREADY_EXISTS, "The file already exists."},
    {ERROR_MR_MID_NOT_FOUND, "There is no message text for this code."},
    {ERROR_INVALID_ADDRESS, "Attempt to access an invalid address."},
    {ERROR_INVALID_WINDOW_HANDLE, "Invalid window handle."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_INVALID_PRINTER_STATE, "The state of the printer is invalid for this call."},
    {ERROR_SPL_NO_STARTDOC, "No document has been started on this printer handle."},
};

// Returns null when the code has no text. The pointer may be strerror's own buffer, which a later
// strerror call can overwrite, so copy the text before making another one.
const char* TextOfCode(DWORD code) {
    if ((code & PK_ERROR_ERRNO_BASE) != 0) {
        int err = static_cast<int>(code & ~PK_ERROR_ERRNO_BASE);
        // The range check turns away a bare base value (err 0) and numbers too large to be an
        // errno.
        return err > 0 && err < 4096 ? strerror(err) : nullptr;
    }
    for (const CodeText& t : kCodeTexts)
        if (t.code == code) return t.text;
    // Several errno values share a code and the first row wins: ERROR_ACCESS_DENIED gets the text
    // of EACCES, not of EPERM or EISDIR.
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.code == code) return strerror(e.err);
    return nullptr;
}

}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD code) { tLastError = code; }

DWORD PkErrorFromErrno(int err) {
    for (const ErrnoCode& e : kErrnoCodes)
        if (e.err == err) return e.code;
    // The errno stays in the low bits, where TextOfCode masks it out again.
    return PK_ERROR_ERRNO_BASE | static_cast<DWORD>(err);
}

// ENOENT alone does not tell a missing file from a missing folder, so the parent folder is looked
// up. The errno comes in as an argument because stat may overwrite the global one.
DWORD PkErrorForPath(int err, const std::string& path) {
    if (err == ENOENT) {
        struct stat st;
        std::string folder = PkFolderOf(path);
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    }
    return PkErrorFromErrno(err);
}

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD code, DWORD, char* buf, DWORD size, void*) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buf == nullptr || size == 0)
        return PkFailWith(ERROR_INVALID_PARAMETER, DWORD{0});
    const char* text = TextOfCode(code);
    if (text == nullptr) return PkFailWith(ERROR_MR_MID_NOT_FOUND, DWORD{0});
    size_t n = strlen(text);
    // The terminator needs room too: "Invalid window handle." has 22 characters, so a size of 22
    // fails with buf untouched, while 23 succeeds and returns 22.
    if (n + 1 > size) return PkFailWith(ERROR_INSUFFICIENT_BUFFER, DWORD{0});
    memcpy(buf, text, n + 1);
    return static_cast<DWORD>(n);
}
