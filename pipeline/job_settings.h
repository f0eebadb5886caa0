// How the fields of the print information block reach the frame context:
// the settings copied when a job's frame is initialised, and the fields
// refreshed at every page start.
#pragma once

#include <cstdint>

#include "core/edition.h"

struct FRAME;

// The poster value as the frame stores it: up to 100 unchanged; above 100,
// ((v + 99) / 100) + 100 with v + 99 cut to 16 bits.
uint16_t EncodePosterSize(uint32_t ulPoster);
// The copy count of a block: its low 16 bits, 0 taken as one copy.
uint16_t CopiesOf(const PINFO* p);
// Job settings copied at frame initialisation.
void CopyJobSettings(FRAME* f, const PINFO* p);
// Fields the page lifecycle refreshes at every physical page start.
void RefreshPageFrameSettings(FRAME* f, const PINFO* p);
// Paper code (as given), media type and paper source from the block; only
// the source once the job header is written and a first-page source is set.
void RefreshPaper(FRAME* f, const PINFO* p, uint16_t usPaperCode);
// Fields the job controller refreshes at every start of page: the
// first-page-source flag, paper code, media type and paper source (only the
// source once the job header is written and a first-page source is set),
// resolution, copies and orientation.
void RefreshPageSettings(FRAME* f, const PINFO* p);
