// Shared test fixture: every test starts from a clean platform layer (no
// printers, no injected failures, nothing captured), no current job and the
// FBB distance list not yet searched. Status-monitor windows live in a
// folder of the test's own, so tests that run at the same time never see
// each other's monitors.
#pragma once

#include <gtest/gtest.h>

#include "platform/testctl.h"
#include "tests/common/scratch.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    ScratchFolder runtimeDir_;
};
