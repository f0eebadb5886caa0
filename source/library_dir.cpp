#include "source/library_dir.h"

#include <filesystem>

#include "platform/platform.h"

std::string RendererLibraryDir() {
    char path[4096];
    const DWORD n = GetModuleFileNameA(PkModuleOfAddress(reinterpret_cast<const void*>(&GlobalAlloc)), path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    // The loader names the library by the run path it was found through
    // ("bin/../lib/..."): the folder is given as the real one.
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    std::error_code error;
    const std::filesystem::path real = std::filesystem::weakly_canonical(dir, error);
    return (error ? dir : real).string();
}
