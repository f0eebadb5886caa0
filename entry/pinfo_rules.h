// The overlay-mode rule of the print information block at start of
// document (the settings copied into the frame: pipeline/job_settings.h).
#pragma once

#include <cstdint>

#include "core/edition.h"

// Start of document, in the caller's block: empty overlay name -> mode 0;
// existing file -> 2 (use); missing file -> 1 (create) if a mode was asked, else 0.
void RewriteOverlayMode(PINFO* p);
