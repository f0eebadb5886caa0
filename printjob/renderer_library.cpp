/*
 * Loads shared libraries from an edition's directory and looks up the functions the print job
 * calls in them. One class holds the renderer module, the other the utility module together with
 * the settings file named to it. Prepare settles on a file, loads the module and only then names
 * the file; Release undoes this in reverse. Failures come back as false with a one-line message in
 * *error.
 */
#include "printjob/renderer_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/platform.h"

namespace {

template <typename F>
bool Resolve(HMODULE lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(GetProcAddress(lib, name));
    return fn != nullptr;
}

}  // namespace

RendererLibrary::~RendererLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
}

bool RendererLibrary::Load(const std::string& edition, std::string* error) {
    const std::string path = RendererLibraryDir() + "/" + edition + "/libpelk4um.so";
    module_ = LoadLibraryA(path.c_str());
    SpoolerExports& x = exports_;
    if (module_ == nullptr) {
        *error = "cannot load the " + edition + " edition from " + path;
        return false;
    }
    // Other editions are only loaded: their export table stays all null, so Spooler() is usable
    // only after loading "spooler".
    if (edition != "spooler") return true;
    if (!(Resolve(module_, "DrvSplStartDoc", x.StartDoc) && Resolve(module_, "DrvSplWritePrinter", x.WritePrinter) &&
          Resolve(module_, "DrvSplDataRoom", x.DataRoom) && Resolve(module_, "DrvSplWriteData", x.WriteData) &&
          Resolve(module_, "DrvSplStartPage", x.StartPage) && Resolve(module_, "DrvSplEndPage", x.EndPage) &&
          Resolve(module_, "DrvSplEndDoc", x.EndDoc) && Resolve(module_, "DrvSplAbort", x.Abort) &&
          Resolve(module_, "DrvSplClose", x.Close))) {
        *error = "cannot load the " + edition + " edition from " + path;
        return false;
    }
    return true;
}

JobSettingsFile::~JobSettingsFile() { Release(); }

void JobSettingsFile::Release() {
    // This must come first: the function lives in the module freed below, and the module still
    // holds a pointer into named_. Every field is reset, so a second call, such as the
    // destructor's, does nothing.
    if (use_ != nullptr) use_(nullptr);
    use_ = nullptr;
    named_.clear();
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
    // Only a file made by Prepare is deleted; temp_ stays empty when the caller named the file.
    if (!temp_.empty()) DeleteFileA(temp_.c_str());
    temp_.clear();
}

bool JobSettingsFile::Prepare(const std::string& edition, int emulation, int pclRows, const std::string& settingsFile,
                              std::string* error) {
    std::string path;
    // A named file wins: emulation and pclRows are then ignored.
    if (!settingsFile.empty()) {
        // Only a regular file: a FIFO or a device would block the module or
        // never end. Opened without blocking, then examined.
        const int fd = open(settingsFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        // errno is read before close, which could overwrite it.
        const bool missing = fd < 0 && errno == ENOENT;
        struct stat st{};
        const bool found = fd >= 0 && fstat(fd, &st) == 0;
        if (fd >= 0) close(fd);
        if (!found) {
            *error = (missing ? "no settings file " : "cannot read the settings file ") + settingsFile;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *error = "the settings file " + settingsFile + " is not a regular file";
            return false;
        }
        path = settingsFile;
    } else if (emulation >= 0 || pclRows >= 0) {
        char dir[MAX_PATH], name[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "pk4", 0, name) == 0) {
            *error = "cannot create a temporary settings file";
            return false;
        }
        temp_ = name;
        std::ofstream ini(temp_, std::ios::trunc);
        ini << "[Driver Data]\n";
        // A negative value leaves its line out: emulation 3 with pclRows -1 writes the section
        // header and Emulation=3 only.
        if (emulation >= 0) ini << "Emulation=" << emulation << "\n";
        if (pclRows >= 0) ini << "PclRows=" << pclRows << "\n";
        // Closing flushes the buffer, so a write that fails late still shows in the test below.
        ini.close();
        if (!ini) {
            *error = "cannot write " + temp_;
            Release();
            return false;
        }
        path = temp_;
    } else {
        return true;
    }
    // The renderer loads and frees the utility module for every lookup; this
    // reference keeps it, and the thread's setting in it, for the whole job.
    const std::string su = RendererLibraryDir() + "/" + edition + "/libpelk4su.so";
    module_ = LoadLibraryA(su.c_str());
    if (module_ == nullptr || !Resolve(module_, "PkSuUseSettings", use_)) {
        *error = "cannot load the utility module " + su;
        Release();
        return false;
    }
    // The member outlives this call, as the pointer handed over must; the local path would not.
    named_ = path;
    use_(named_.c_str());
    return true;
}
