#include "tests/common/fixture.h"

#include "pipeline/frame.h"

void PlatformTest::SetUp() {
    PkTestReset();
    lpFrame = nullptr;
}

void PlatformTest::TearDown() {
    lpFrame = nullptr;
    PkTestReset();
}
