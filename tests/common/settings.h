// The utility module in tests. Every PlatformTest starts with the renderer's
// module path pointing into the edition's build folder, so the gateway finds
// the real libpelk4su.so there, and with PELK4_SETTINGS unset (every lookup
// then yields its default). TestSettings points the module at an INI file of
// the test's own for its lifetime.
#pragma once

#include <string>

// lib/spooler or lib/framebuffer of the build tree.
std::string EditionLibDir();
// Makes the gateway see the renderer's file at `path` (it looks for the
// utility module beside it).
void SetRendererPath(const std::string& path);

class TestSettings {
public:
    explicit TestSettings(const std::string& iniText);
    ~TestSettings();
    TestSettings(const TestSettings&) = delete;
    TestSettings& operator=(const TestSettings&) = delete;
    // Replaces the file's text.
    void Rewrite(const std::string& iniText);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};
