#include "tests/common/fixture.h"

#include <cstdlib>

#include "core/frame.h"
#include "tests/common/settings.h"

void PlatformTest::SetUp() {
    PkTestReset();
    lpFrame = nullptr;
    // The gateway finds the edition's utility module; no settings file: defaults.
    SetRendererPath(EditionLibDir() + "/libpelk4um.so");
    unsetenv("PELK4_SETTINGS");
    PkTestSetRuntimeDir(runtimeDir_.path());
}

void PlatformTest::TearDown() {
    lpFrame = nullptr;
    PkTestReset();
}
