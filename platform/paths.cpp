// Paths as the renderer gives them: '/' separators, with '\' accepted as a
// separator as well (the renderer builds names such as folder + "\name").
#include <sys/stat.h>

#include <cerrno>

#include "platform/internal.h"

std::string PkPath(const char* path) {
    std::string p = path != nullptr ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string PkPath(const char16_t* path) {
    std::string p = PkUtf8(path);
    return PkPath(p.c_str());
}

std::string PkFolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int PkMakeFolders(const std::string& path) {
    if (path.empty()) return ENOENT;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    // Create each missing component from the top down.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    if (stat(path.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
