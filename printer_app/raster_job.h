// The raster path: PAPPL renders PWG and Apple raster, PNG and JPEG into
// 8-bit grey lines and calls these callbacks; each page's lines go through
// the row-push page builder into the renderer, and the printer stream to the
// device. A per-job structure (papplJobSetData) carries the print job and the
// page builder from one callback to the next.
#pragma once

#include <pappl/pappl.h>

void SetRasterCallbacks(pappl_pr_driver_data_t* data);
