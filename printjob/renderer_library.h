// The renderer as the print spooler sees it: the spooler edition's shared
// library (lib/spooler/libpelk4um.so beside libpelk4platform.so) loaded
// through the platform, its seven exports resolved, and the utility
// module's settings (an emulation code or a settings file) pointed at
// through PELK4_SETTINGS for the time of a job.
#pragma once

#include <string>

#include "entry/spooler.h"

struct SpoolerExports {
    decltype(&DrvSplStartDoc) StartDoc;
    decltype(&DrvSplWritePrinter) WritePrinter;
    decltype(&DrvSplStartPage) StartPage;
    decltype(&DrvSplEndPage) EndPage;
    decltype(&DrvSplEndDoc) EndDoc;
    decltype(&DrvSplAbort) Abort;
    decltype(&DrvSplClose) Close;
};

// The folder of libpelk4platform.so ("" when it cannot be told).
std::string RendererLibraryDir();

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

// Points PELK4_SETTINGS at a settings file, or at a temporary one holding
// `Emulation=N` and `PclRows=0|1`, while it lives; the earlier value is put
// back after.
class JobSettingsFile {
public:
    JobSettingsFile() = default;
    ~JobSettingsFile();
    JobSettingsFile(const JobSettingsFile&) = delete;
    JobSettingsFile& operator=(const JobSettingsFile&) = delete;
    // Nothing to do for emulation and pclRows -1 and no file. False with
    // *error set (a settings file that does not exist, a temporary file that
    // cannot be written).
    bool Prepare(int emulation, int pclRows, const std::string& settingsFile, std::string* error);
    // Puts the earlier PELK4_SETTINGS back and removes the temporary file now.
    void Release();

private:
    std::string temp_;
    bool set_ = false, hadOld_ = false;
    std::string old_;
};
