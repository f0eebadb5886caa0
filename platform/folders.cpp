// The folders the renderer uses: the temporary folder and its unique file
// names, the system directory (where watermark files live), and the runtime
// folder of the status-monitor socket. Each follows an environment rule
// that a test can override.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <mutex>

#include "platform/internal.h"

namespace {

std::mutex gMutex;
std::string gOverride[3];  // temp, system, runtime
UINT gLastUnique = 0;      // last number GetTempFileName tried

std::string Override(int which) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gOverride[which];
}

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v != nullptr ? v : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    struct passwd* pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/tmp";
}

std::string WithoutTrailingSlash(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

// The first number to try for a new temporary name: differs between
// processes and between calls, never 0.
UINT NextUnique() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLastUnique == 0) {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        gLastUnique = static_cast<UINT>(tv.tv_usec ^ (getpid() << 4) ^ tv.tv_sec);
    }
    gLastUnique = (gLastUnique + 1) & 0xFFFF;
    if (gLastUnique == 0) gLastUnique = 1;
    return gLastUnique;
}

// "<folder>/<prefix, at most 3 characters><hex number>.tmp"
std::string TempName(const std::string& folder, const std::string& prefix, UINT unique) {
    std::string name = folder;
    if (name.empty() || name.back() != '/') name += '/';
    // The prefix is cut after its third character (whole UTF-8 characters).
    size_t cut = 0;
    for (int chars = 0; cut < prefix.size() && chars < 3; ++chars) {
        ++cut;
        while (cut < prefix.size() && (static_cast<unsigned char>(prefix[cut]) & 0xC0) == 0x80) ++cut;
    }
    char hex[16];
    snprintf(hex, sizeof hex, "%X.tmp", unique & 0xFFFF);
    return name + prefix.substr(0, cut) + hex;
}

// Finds a unique name in folder and creates the file exclusively (mode
// 0600), or only forms the name when unique is not 0. Returns the number
// used, 0 on failure (last error set).
UINT MakeTempName(const std::string& folder, const std::string& prefix, UINT unique,
                  std::string& out) {
    if (unique != 0) {
        out = TempName(folder, prefix, unique);
        SetLastError(ERROR_SUCCESS);
        return unique;
    }
    for (int tries = 0; tries < 0x10000; ++tries) {
        UINT number = NextUnique();
        std::string name = TempName(folder, prefix, number);
        if (PkFailNow(PkFail::FileCreate)) return PkFailWith(ERROR_ACCESS_DENIED, UINT{0});
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            out = name;
            SetLastError(ERROR_SUCCESS);
            return number;
        }
        if (errno != EEXIST) return PkFailWith(PkErrorForPath(errno, name), UINT{0});
    }
    return PkFailWith(ERROR_FILE_EXISTS, UINT{0});
}

template <typename C>
UINT TempFileName(const C* folder, const C* prefix, UINT unique, C* out) {
    if (folder == nullptr || out == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, UINT{0});
    std::string p = prefix != nullptr ? PkPath(prefix) : "";
    if (p.find('/') != std::string::npos) return PkFailWith(ERROR_INVALID_NAME, UINT{0});
    std::string name;
    // The name must fit the caller's MAX_PATH buffer; check before creating.
    std::string probe = TempName(PkPath(folder), p, 0xFFFF);
    if (PkCopyOrNeed(probe, static_cast<C*>(nullptr), 0) > MAX_PATH)
        return PkFailWith(ERROR_BUFFER_OVERFLOW, UINT{0});
    UINT number = MakeTempName(PkPath(folder), p, unique, name);
    if (number != 0) PkCopyOrNeed(name, out, MAX_PATH);
    return number;
}

}  // namespace

std::string PkTempFolder() {
    std::string dir = Override(0);
    if (dir.empty()) dir = Env("TMPDIR");
    if (dir.empty()) dir = "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string PkPrivateFolder(const std::string& dir) {
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        PkTrace("runtime folder " + dir + ": " + strerror(errno));
        return "";
    }
    // lstat: a symbolic link planted under the name is refused, not followed.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return "";
    const char* fault = nullptr;
    if (!S_ISDIR(st.st_mode))
        fault = "not a folder";
    else if (st.st_uid != getuid())
        fault = "owned by another user";
    else if ((st.st_mode & 07777) != 0700)
        fault = "not of mode 0700";
    if (fault != nullptr) {
        PkTrace("runtime folder " + dir + " refused: " + fault);
        return "";
    }
    return dir;
}

std::string PkRuntimeFolder() {
    std::string dir = Override(2);
    if (dir.empty()) dir = Env("PELK4_RUNTIME_DIR");
    if (dir.empty()) dir = Env("XDG_RUNTIME_DIR");
    if (!dir.empty()) return WithoutTrailingSlash(dir);
    // No runtime folder named: a folder of this user's own in the temporary
    // folder, never the shared one, where anybody could bind the socket first.
    return PkPrivateFolder(PkTempFolder() + "pelk4-" + std::to_string(getuid()));
}

DWORD PkSystemFolder(std::string& out) {
    std::string dir = Override(1);
    if (dir.empty()) dir = Env("PELK4_SYSTEM_DIR");
    if (dir.empty()) {
        // The XDG rule: a relative XDG_DATA_HOME is ignored.
        std::string data = Env("XDG_DATA_HOME");
        if (data.empty() || data[0] != '/') data = HomeFolder() + "/.local/share";
        dir = data + "/pelk4";
    }
    dir = WithoutTrailingSlash(PkPath(dir.c_str()));
    int err = PkMakeFolders(dir);
    if (err != 0) return PkErrorForPath(err, dir);
    out = dir;
    return ERROR_SUCCESS;
}

void PkSetFolderOverride(int which, const std::string& dir) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (which >= 0 && which < 3) gOverride[which] = dir;
}

void PkFoldersReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    for (std::string& o : gOverride) o.clear();
}

DWORD GetTempPathA(DWORD size, char* buf) { return PkCopyOrNeed(PkTempFolder(), buf, size); }

DWORD GetTempPathW(DWORD size, char16_t* buf) { return PkCopyOrNeed(PkTempFolder(), buf, size); }

UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* out) {
    return TempFileName(folder, prefix, unique, out);
}

UINT GetTempFileNameW(const char16_t* folder, const char16_t* prefix, UINT unique,
                      char16_t* out) {
    return TempFileName(folder, prefix, unique, out);
}

UINT GetSystemDirectoryA(char* buf, UINT size) {
    std::string dir;
    DWORD code = PkSystemFolder(dir);
    if (code != ERROR_SUCCESS) return PkFailWith(code, UINT{0});
    return PkCopyOrNeed(dir, buf, size);
}

UINT GetSystemDirectoryW(char16_t* buf, UINT size) {
    std::string dir;
    DWORD code = PkSystemFolder(dir);
    if (code != ERROR_SUCCESS) return PkFailWith(code, UINT{0});
    return PkCopyOrNeed(dir, buf, size);
}
