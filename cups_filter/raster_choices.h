// A classic CUPS job's choices: the raster page header (what the PPD's
// choices put into it through setpagedevice, defaults included) and the
// job options of argument 5, which win where they name a choice. The vendor
// settings travel in cupsInteger fields of the header (see ppd_writer.h).
#pragma once

#include <cups/cups.h>
#include <cups/raster.h>

#include <string>

#include "capabilities/job_choices.h"

// The header's cupsInteger fields the PPD choices set.
inline constexpr int kTonerSaveInteger = 0;   // 0 off, 1 on, 2 the printer's setting
inline constexpr int kPowerSaveInteger = 1;   // minutes, 0 off
inline constexpr int kDensityInteger = 2;     // 0 normal, 1 light, 2 dark
inline constexpr int kNumberUpInteger = 3;    // pages per sheet (0: 1)

// False with *error set on a choice the family does not serve.
bool ChoicesFromRaster(const caps::Family& family, const cups_page_header2_t& header, int copies, int numOptions,
                       cups_option_t* options, caps::JobChoices* choices, std::string* error);

// The driver named by a PPD file's *pelk4Driver line; empty when none.
std::string DriverOfPpd(const std::string& path);
