// Files: POSIX descriptors behind Windows-style handles. Share modes are
// enforced among the handles of this process (the same file is the same
// device and inode): an open whose access another handle does not share,
// or whose share mode does not allow another handle's access, fails with
// ERROR_SHARING_VIOLATION, and so does deleting a file that an open handle
// does not share for deleting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/internal.h"

namespace {

struct File {
    int fd;
    dev_t dev;
    ino_t ino;
    DWORD access;
    DWORD share;
};

std::mutex gMutex;
std::unordered_map<HANDLE, File> gFiles;

constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;

// Whether a new open (access, share) conflicts with an open handle.
bool Conflicts(const File& open, DWORD access, DWORD share) {
    if ((access & kDataAccess) == 0) return false;  // attribute-only opens never conflict
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return true;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return true;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return true;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return true;
    return false;
}

bool SharingViolation(const struct stat& st, DWORD access, DWORD share) {
    for (const auto& [h, f] : gFiles)
        if (f.dev == st.st_dev && f.ino == st.st_ino && Conflicts(f, access, share)) return true;
    return false;
}

bool DeleteBlocked(const struct stat& st) {
    for (const auto& [h, f] : gFiles)
        if (f.dev == st.st_dev && f.ino == st.st_ino && !(f.share & FILE_SHARE_DELETE)) return true;
    return false;
}

// Open flags for a disposition; -1 for an unknown one.
int DispositionFlags(DWORD disposition) {
    switch (disposition) {
    case CREATE_NEW: return O_CREAT | O_EXCL;
    case CREATE_ALWAYS: return O_CREAT | O_TRUNC;
    case OPEN_EXISTING: return 0;
    case OPEN_ALWAYS: return O_CREAT;
    case TRUNCATE_EXISTING: return O_TRUNC;
    default: return -1;
    }
}

int AccessFlags(DWORD access, int disposition) {
    // Truncating needs a writable descriptor whatever the caller asked for;
    // ReadFile and WriteFile check the access of the handle itself.
    if ((access & GENERIC_WRITE) || (disposition & O_TRUNC))
        return (access & GENERIC_READ) || !(access & GENERIC_WRITE) ? O_RDWR : O_WRONLY;
    if (access & GENERIC_READ) return O_RDONLY;
    return (disposition & O_CREAT) ? O_RDONLY : O_PATH;
}

template <typename C>
HANDLE CreateFileOf(const C* given, DWORD access, DWORD share, DWORD disposition) {
    if (given == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    const std::string path = PkPath(given);
    if (PkFailNow(PkFail::FileCreate)) return PkFailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    int how = DispositionFlags(disposition);
    if (how < 0) return PkFailWith(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (path.empty()) return PkFailWith(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);

    std::lock_guard<std::mutex> lock(gMutex);
    struct stat st;
    const bool existed = stat(path.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) return PkFailWith(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
        if (disposition == CREATE_NEW) return PkFailWith(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
        if (SharingViolation(st, access, share))
            return PkFailWith(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    int fd = open(path.c_str(), AccessFlags(access, how) | how | O_CLOEXEC, 0600);
    if (fd < 0) return PkFailWith(PkErrorForPath(errno, path), INVALID_HANDLE_VALUE);
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        return PkFailWith(PkErrorFromErrno(err), INVALID_HANDLE_VALUE);
    }
    HANDLE h = reinterpret_cast<HANDLE>(PkNewHandleValue());
    gFiles[h] = File{fd, st.st_dev, st.st_ino, access, share};
    const bool opened = existed && (disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS);
    SetLastError(opened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// Moves up to bytes with op(offset so far) (a read or write call) until all
// are done or op reports the end (0). Returns the error code, 0 on success.
template <typename Op>
DWORD Transfer(DWORD bytes, DWORD& done, Op op) {
    done = 0;
    while (done < bytes) {
        ssize_t n = op(done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return PkErrorFromErrno(errno);
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return ERROR_SUCCESS;
}

// The descriptor and access of an open file handle; false when h is none.
bool Lookup(HANDLE h, int& fd, DWORD& access) {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gFiles.find(h);
    if (it == gFiles.end()) return false;
    fd = it->second.fd;
    access = it->second.access;
    return true;
}

// The checks before a read or write: a file handle open for that access, a
// buffer for the bytes, no overlapped operation. Returns 0 or the error.
DWORD CheckTransfer(HANDLE file, DWORD need, const void* buf, DWORD bytes, void* overlapped,
                    int& fd) {
    DWORD access;
    if (!Lookup(file, fd, access)) return ERROR_INVALID_HANDLE;
    if (!(access & need)) return ERROR_ACCESS_DENIED;
    if ((buf == nullptr && bytes != 0) || overlapped != nullptr) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

template <typename C>
BOOL DeleteFileOf(const C* given) {
    if (given == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, FALSE);
    const std::string path = PkPath(given);
    std::lock_guard<std::mutex> lock(gMutex);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return PkFailWith(PkErrorForPath(errno, path), FALSE);
    if (S_ISDIR(st.st_mode)) return PkFailWith(ERROR_ACCESS_DENIED, FALSE);
    if (DeleteBlocked(st)) return PkFailWith(ERROR_SHARING_VIOLATION, FALSE);
    if (unlink(path.c_str()) != 0) return PkFailWith(PkErrorForPath(errno, path), FALSE);
    return TRUE;
}

template <typename C>
DWORD AttributesOf(const C* given) {
    if (given == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, INVALID_FILE_ATTRIBUTES);
    const std::string path = PkPath(given);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return PkFailWith(PkErrorForPath(errno, path), INVALID_FILE_ATTRIBUTES);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (access(path.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD share, void*, DWORD disposition, DWORD,
                   HANDLE) {
    return CreateFileOf(path, access, share, disposition);
}

HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD share, void*, DWORD disposition,
                   DWORD, HANDLE) {
    return CreateFileOf(path, access, share, disposition);
}

BOOL ReadFile(HANDLE file, LPVOID buf, DWORD bytes, DWORD* read, void* overlapped) {
    if (read != nullptr) *read = 0;
    int fd;
    if (DWORD code = CheckTransfer(file, GENERIC_READ, buf, bytes, overlapped, fd); code != 0)
        return PkFailWith(code, FALSE);
    DWORD done = 0;
    DWORD code = Transfer(bytes, done, [&](DWORD at) {
        return ::read(fd, static_cast<char*>(buf) + at, bytes - at);
    });
    if (read != nullptr) *read = done;
    return PkFailWith(code, code == ERROR_SUCCESS ? TRUE : FALSE);
}

BOOL WriteFile(HANDLE file, LPCVOID buf, DWORD bytes, DWORD* written, void* overlapped) {
    if (written != nullptr) *written = 0;
    int fd;
    if (DWORD code = CheckTransfer(file, GENERIC_WRITE, buf, bytes, overlapped, fd); code != 0)
        return PkFailWith(code, FALSE);
    if (PkFailNow(PkFail::FileWrite)) return PkFailWith(ERROR_DISK_FULL, FALSE);
    DWORD done = 0;
    DWORD code = PkWriteAll(fd, buf, bytes, done);
    if (written != nullptr) *written = done;
    return PkFailWith(code, code == ERROR_SUCCESS ? TRUE : FALSE);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    int fd;
    DWORD access;
    if (!Lookup(file, fd, access)) return PkFailWith(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR
               : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) return PkFailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    // With a high part the distance is its 64-bit value; without, the low
    // part alone is signed.
    int64_t move = distanceHigh != nullptr
        ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                               static_cast<uint32_t>(distance))
        : static_cast<int64_t>(distance);
    off_t before = lseek(fd, 0, SEEK_CUR);
    off_t at = lseek(fd, static_cast<off_t>(move), whence);
    if (at < 0) {
        DWORD code = errno == EINVAL ? ERROR_NEGATIVE_SEEK : PkErrorFromErrno(errno);
        return PkFailWith(code, INVALID_SET_FILE_POINTER);
    }
    if (distanceHigh == nullptr && static_cast<uint64_t>(at) > 0xFFFFFFFFu) {
        // The new position would not fit the 32-bit result: stay put.
        lseek(fd, before, SEEK_SET);
        return PkFailWith(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    }
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
    int fd;
    DWORD access;
    if (!Lookup(file, fd, access)) return PkFailWith(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    struct stat st;
    if (fstat(fd, &st) != 0) return PkFailWith(PkErrorFromErrno(errno), INVALID_FILE_SIZE);
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL CloseHandle(HANDLE h) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gFiles.find(h);
        if (it == gFiles.end()) return PkFailWith(ERROR_INVALID_HANDLE, FALSE);
        fd = it->second.fd;
        gFiles.erase(it);
    }
    close(fd);
    return TRUE;
}

BOOL DeleteFileA(const char* path) { return DeleteFileOf(path); }
BOOL DeleteFileW(const char16_t* path) { return DeleteFileOf(path); }
DWORD GetFileAttributesA(const char* path) { return AttributesOf(path); }
DWORD GetFileAttributesW(const char16_t* path) { return AttributesOf(path); }

DWORD PkWriteAll(int fd, const void* data, DWORD bytes, DWORD& done) {
    DWORD code = Transfer(bytes, done, [&](DWORD at) {
        return ::write(fd, static_cast<const char*>(data) + at, bytes - at);
    });
    // write() makes no progress only when the device is full.
    return code == ERROR_SUCCESS && done < bytes ? ERROR_DISK_FULL : code;
}

int PkFilesOpen() {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gFiles.size());
}

void PkFilesReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (auto& [h, f] : gFiles) close(f.fd);
    gFiles.clear();
}
