#include "source/library_dir.h"

#include <filesystem>

#include "platform/platform.h"

std::string RendererLibraryDir() {
    char path[4096];
    const DWORD n = GetModuleFileNameA(PkModuleOfAddress(reinterpret_cast<const void*>(&GlobalAlloc)), path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    return std::filesystem::path(path).parent_path().string();
}
