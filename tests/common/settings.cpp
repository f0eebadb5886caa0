/*
 * Points the utility module at chosen files through a module path and an environment variable.
 */
#include "tests/common/settings.h"

#include <cstdlib>
#include <fstream>

#include "platform/platform.h"
#include "platform/testctl.h"
#include "support/gateway.h"

std::string EditionLibDir() {
    return std::string(PELK4_BINARY_DIR) + (PELK4_SPOOLER ? "/lib/spooler" : "/lib/framebuffer");
}

void SetRendererPath(const std::string& path) { PkTestSetModulePath(kUIMRendererName, path); }

TestSettings::TestSettings(const std::string& iniText) {
    char dir[MAX_PATH], name[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // A unique number of 0 makes the call pick an unused name and create the file.
    GetTempFileNameA(dir, "ini", 0, name);
    path_ = name;
    Rewrite(iniText);
    setenv("PELK4_SETTINGS", path_.c_str(), 1);
}

TestSettings::~TestSettings() {
    unsetenv("PELK4_SETTINGS");
    DeleteFileA(path_.c_str());
}

void TestSettings::Rewrite(const std::string& iniText) {
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the function returns.
    std::ofstream(path_, std::ios::trunc) << iniText;
}
