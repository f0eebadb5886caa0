// The overlay-mode rule of the print information block at start of
// document (the settings copied into the frame: pipeline/job_settings.h).
#pragma once

#include <cstdint>

#include "core/edition.h"

// Start of document, in the caller's block: empty overlay name -> mode 0;
// existing file -> 2 (use); missing file -> 1 (create) if a mode was asked, else 0.
// A file that is there but cannot be opened is used, never recorded over;
// the result is then false (the job's overlay cannot be told).
bool RewriteOverlayMode(PINFO* p);
