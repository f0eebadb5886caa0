// The renderer as the print spooler sees it: the spooler edition's shared
// library (lib/spooler/libpelk4um.so beside libpelk4platform.so) loaded
// through the platform, its exports resolved, and the utility
// module's settings (an emulation code or a settings file) named for the
// job's thread for the time of the job.
#pragma once

#include <string>

#include "entry/spooler.h"
#include "source/library_dir.h"

struct SpoolerExports {
    decltype(&DrvSplStartDoc) StartDoc;
    decltype(&DrvSplWritePrinter) WritePrinter;
    decltype(&DrvSplDataRoom) DataRoom;
    decltype(&DrvSplWriteData) WriteData;
    decltype(&DrvSplStartPage) StartPage;
    decltype(&DrvSplEndPage) EndPage;
    decltype(&DrvSplEndDoc) EndDoc;
    decltype(&DrvSplAbort) Abort;
    decltype(&DrvSplClose) Close;
};

class RendererLibrary {
public:
    RendererLibrary() = default;
    ~RendererLibrary();
    RendererLibrary(const RendererLibrary&) = delete;
    RendererLibrary& operator=(const RendererLibrary&) = delete;
    // Loads lib/<edition>/libpelk4um.so; false with *error set when it cannot
    // be loaded. The spooler edition's exports are resolved (Spooler()).
    bool Load(const std::string& edition, std::string* error);
    HMODULE Module() const { return module_; }
    const SpoolerExports& Spooler() const { return exports_; }

private:
    HMODULE module_ = nullptr;
    SpoolerExports exports_{};
};

// Names a settings file, or a temporary one holding `Emulation=N` and
// `PclRows=0|1`, to the edition's utility module for the lookups of the
// calling thread while it lives (the module stays loaded for that time). The
// process environment is left alone: jobs on other threads keep their own
// settings, and $PELK4_SETTINGS still counts for jobs that name none.
class JobSettingsFile {
public:
    JobSettingsFile() = default;
    ~JobSettingsFile();
    JobSettingsFile(const JobSettingsFile&) = delete;
    JobSettingsFile& operator=(const JobSettingsFile&) = delete;
    // Nothing to do for emulation and pclRows -1 and no file. False with
    // *error set (a settings file that does not exist, a temporary file that
    // cannot be written, a utility module that cannot be loaded).
    bool Prepare(const std::string& edition, int emulation, int pclRows, const std::string& settingsFile,
                 std::string* error);
    // Ends the thread's settings and removes the temporary file now.
    void Release();

private:
    std::string temp_;
    std::string named_;  // the file named to the module (it keeps the pointer)
    HMODULE module_ = nullptr;
    void (*use_)(const char* path) = nullptr;
};
