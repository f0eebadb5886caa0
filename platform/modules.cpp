// Modules: shared objects loaded with dlopen. A module handle is the
// loader's handle of the object; handles are checked against the loaded
// objects before use, so a foreign value fails instead of crashing. File
// names are matched as Windows matches module names: without regard to case,
// and a "name.dll" also matches "name.so" and "libname.so".
#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/internal.h"

namespace {

struct Loaded {
    std::string path;  // "" for the program itself
    uintptr_t low;     // lowest and end address of its loaded segments
    uintptr_t end;
};

// Module handles a test gave a path to (static builds, where the renderer
// has no module file of its own). The handle is the entry's address.
struct Override {
    std::string name;
    std::string path;
};

std::mutex gMutex;
std::unordered_map<HMODULE, int> gLoads;  // LoadLibrary handles and their counts
std::vector<Override*> gOverrides;

int Collect(struct dl_phdr_info* info, size_t, void* data) {
    auto* out = static_cast<std::vector<Loaded>*>(data);
    Loaded l{info->dlpi_name != nullptr ? info->dlpi_name : "", UINTPTR_MAX, 0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
        uintptr_t a = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
        if (a < l.low) l.low = a;
        if (a + info->dlpi_phdr[i].p_memsz > l.end) l.end = a + info->dlpi_phdr[i].p_memsz;
    }
    out->push_back(l);
    return 0;
}

// Every loaded object; the program itself comes first.
std::vector<Loaded> LoadedObjects() {
    std::vector<Loaded> all;
    dl_iterate_phdr(Collect, &all);
    return all;
}

// The loader's handle of a loaded object (no reference is kept).
HMODULE HandleOf(const Loaded& l) {
    if (l.path.empty()) return dlopen(nullptr, RTLD_LAZY);
    void* h = dlopen(l.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h;
}

std::string ProgramPath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

Override* OverrideOf(HMODULE module) {
    for (Override* o : gOverrides)
        if (o == module) return o;
    return nullptr;
}

// The file of a module handle (NULL: the program); false when it is none.
bool PathOf(HMODULE module, std::string& path) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (Override* o = OverrideOf(module)) {
            path = o->path;
            return true;
        }
    }
    if (module == nullptr) module = dlopen(nullptr, RTLD_LAZY);
    for (const Loaded& l : LoadedObjects()) {
        if (l.path.rfind("linux-vdso", 0) == 0 || HandleOf(l) != module) continue;
        path = l.path.empty() ? ProgramPath() : l.path;
        return true;
    }
    return false;
}

bool EndsWithNoCase(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && strcasecmp(s.c_str() + s.size() - end.size(), end.c_str()) == 0;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether a module name (as the renderer asks for it) names a file.
bool NameMatches(const std::string& wanted, const std::string& file) {
    std::string want = wanted;
    if (BaseName(want).find('.') == std::string::npos) want += ".dll";
    if (want.find('/') != std::string::npos) return want == file;
    std::string base = BaseName(file);
    if (strcasecmp(want.c_str(), base.c_str()) == 0) return true;
    if (!EndsWithNoCase(want, ".dll")) return false;
    std::string stem = want.substr(0, want.size() - 4);
    return strcasecmp((stem + ".so").c_str(), base.c_str()) == 0 ||
           strcasecmp(("lib" + stem + ".so").c_str(), base.c_str()) == 0;
}

template <typename C>
HMODULE ModuleHandle(const C* given) {
    if (given == nullptr) return dlopen(nullptr, RTLD_LAZY);  // the program
    const std::string name = PkPath(given);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        for (Override* o : gOverrides)
            if (NameMatches(name, o->name) || NameMatches(name, o->path)) return o;
    }
    for (const Loaded& l : LoadedObjects()) {
        std::string file = l.path.empty() ? ProgramPath() : l.path;
        if (!file.empty() && NameMatches(name, file))
            if (HMODULE h = HandleOf(l)) return h;
    }
    return PkFailWith(ERROR_MOD_NOT_FOUND, HMODULE{});
}

template <typename C>
DWORD ModuleFileName(HMODULE module, C* buf, DWORD size) {
    std::string path;
    if (!PathOf(module, path)) return PkFailWith(ERROR_MOD_NOT_FOUND, DWORD{0});
    SetLastError(ERROR_SUCCESS);
    return PkCopyTruncate(path, buf, size);
}

}  // namespace

HMODULE LoadLibraryA(const char* path) {
    if (path == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, HMODULE{});
    std::string p = PkPath(path);
    HMODULE h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* why = dlerror();
        PkTrace("LoadLibrary " + p + ": " + (why != nullptr ? why : "failed"));
        return PkFailWith(ERROR_MOD_NOT_FOUND, HMODULE{});
    }
    std::lock_guard<std::mutex> lock(gMutex);
    ++gLoads[h];
    SetLastError(ERROR_SUCCESS);
    return h;
}

BOOL FreeLibrary(HMODULE module) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gLoads.find(module);
        if (module == nullptr || it == gLoads.end()) return PkFailWith(ERROR_INVALID_HANDLE, FALSE);
        if (--it->second == 0) gLoads.erase(it);
    }
    dlclose(module);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (name == nullptr) return PkFailWith(ERROR_INVALID_PARAMETER, FARPROC{});
    void* h = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (OverrideOf(module) != nullptr)
            h = dlopen(nullptr, RTLD_LAZY);  // the program holds the code of such a module
        else if (gLoads.count(module) != 0)
            h = module;
    }
    std::string path;
    if (h == nullptr) {
        if (!PathOf(module, path)) return PkFailWith(ERROR_INVALID_HANDLE, FARPROC{});
        h = module != nullptr ? module : dlopen(nullptr, RTLD_LAZY);
    }
    void* symbol = dlsym(h, name);
    if (symbol == nullptr) return PkFailWith(ERROR_PROC_NOT_FOUND, FARPROC{});
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleA(const char* name) { return ModuleHandle(name); }
HMODULE GetModuleHandleW(const char16_t* name) { return ModuleHandle(name); }
DWORD GetModuleFileNameA(HMODULE module, char* buf, DWORD size) {
    return ModuleFileName(module, buf, size);
}
DWORD GetModuleFileNameW(HMODULE module, char16_t* buf, DWORD size) {
    return ModuleFileName(module, buf, size);
}

HMODULE PkModuleOfAddress(const void* address) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (const Loaded& l : LoadedObjects())
        if (a >= l.low && a < l.end) return HandleOf(l);
    return PkFailWith(ERROR_MOD_NOT_FOUND, HMODULE{});
}

void PkModuleSetOverride(const std::string& name, const std::string& path) {
    std::lock_guard<std::mutex> lock(gMutex);
    for (Override* o : gOverrides) {
        if (strcasecmp(o->name.c_str(), name.c_str()) == 0) {
            o->path = path;
            return;
        }
    }
    gOverrides.push_back(new Override{name, path});
}

void PkModulesReset() {
    std::unordered_map<HMODULE, int> loads;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        loads.swap(gLoads);
        for (Override* o : gOverrides) delete o;
        gOverrides.clear();
    }
    for (auto& [h, count] : loads)
        for (int i = 0; i < count; ++i) dlclose(h);
}
