#include "tests/common/fixture.h"

#include "output/band_codes.h"
#include "pipeline/frame.h"

void PlatformTest::SetUp() {
    PkTestReset();
    lpFrame = nullptr;
    ResetXFXTables();
}

void PlatformTest::TearDown() {
    lpFrame = nullptr;
    PkTestReset();
}
