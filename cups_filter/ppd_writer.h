// The PPD file of one language family, written from the capability table:
// papers (and custom sizes), resolutions, two-sided printing, media types and
// sources, darkness, toner save, power save and N-up. Every choice reaches
// the raster header through setpagedevice, the vendor ones in the
// cupsInteger fields rastertopelk4 reads (cups_filter/raster_choices.h), so
// a queue's defaults reach the filter as the user's choices do.
#pragma once

#include <string>

#include "capabilities/capability_table.h"

std::string PpdText(const caps::Family& family);
// The PPD's file name for a family: "pelk4-tzpl.ppd", ...
std::string PpdFileName(const caps::Family& family);
