// Page images from files: PBM (P1, P4), PGM (P2, P5, up to 16-bit samples)
// and PNG, plain or gzip'd (the corpus pages are), read in one pass. PBM
// gives a 1-bit page; PGM and PNG give 8-bit grey (PNG colour by luminance,
// transparency composed on white).
#pragma once

#include <string>

#include "source/page_image.h"
#include "source/source_status.h"

// Reads the image file at `path` (named `name` in messages).
SourceStatus ReadImageFile(const std::string& path, const std::string& name, PageImage* image);
