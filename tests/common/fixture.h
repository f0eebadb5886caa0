// Shared test fixture: every test starts from a clean platform layer (no
// printers, no injected failures, nothing captured), no current job and the
// FBB distance list not yet searched.
#pragma once

#include <gtest/gtest.h>

#include "platform/testctl.h"

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
