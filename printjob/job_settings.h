// The settings of a print job by name, as users and printing systems give
// them (paper by name or size, resolution, copies, duplex, N-up, toner save,
// density, emulation, page ranges, ...), their reading from option texts,
// and the print information block (PINFO, wide layout) they make.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printjob/paper.h"
#include "source/page_source.h"
#include "source/placement.h"

enum class Duplex : uint8_t { Unset, None, LongEdge, ShortEdge };

// Pages to print, 1-based and inclusive; empty = all.
struct PageRange {
    uint32_t first = 1, last = 1;
};
using PageRanges = std::vector<PageRange>;
// "1-3,7,10-" (an open end runs to the last page). False with *error set on
// anything else, or a range whose first page is 0 or after its last.
bool ParsePageRanges(std::string_view text, PageRanges* ranges, std::string* error);
bool PageSelected(const PageRanges& ranges, uint32_t page);
// The last page the ranges name (0 for an open end or no ranges).
uint32_t LastPageNamed(const PageRanges& ranges);

struct JobSettings {
    std::string paper;        // name, code or WxHmm; empty: from the document's first page
    std::string customPixels; // WIDTHxHEIGHT in device pixels for paper 15 (page images)
    uint32_t resolution = 0;  // 300, 600, 1200; 0: the document's (rasters), else 600
    uint32_t copies = 0;      // 0: the document's, else 1
    Duplex duplex = Duplex::Unset;  // Unset: the document's, else the renderer's default (0)
    uint32_t nup = 1;         // 1, 2, 4, 9, 16
    uint32_t nupOrder = 0;    // 0..3
    bool tonerSave = false;
    uint32_t density = 0;     // 0: the printer's; 1..5 light to dark
    int emulation = -1;       // -1: the utility module's settings
    int pclRows = -1;         // PCL5e rows: -1 the settings', 0 as designed, 1 compact
    std::string settingsFile; // settings INI of the utility module (instead of emulation and pclRows)
    FitMode fit = FitMode::Auto;
    bool landscape = false;   // the job's orientation field (pages are turned by placement)
    bool rotate180 = false;
    uint32_t poster = 0, posterOverlap = 0;
    bool booklet = false;
    uint32_t reverse = 0;     // 0 normal, 1 reverse, 2 odd sheets, 3 even sheets
    bool border = false;
    PageRanges pages;
    std::string documentName;
    std::vector<std::pair<std::string, std::string>> fields;  // any PINFO field by name, applied last
};

// Sets one named option from its text: "paper", "resolution", "copies",
// "duplex" (none|long|short), "nup", "nup-order", "toner-save" (on|off),
// "density", "emulation", "pcl-rows" (designed|compact), "fit" (fit|none), "orientation", "rotate180",
// "poster", "poster-overlap", "booklet", "reverse", "border", "pages",
// "document-name", or "FIELD" of the print information block. False with
// *error set for an unknown option or a value out of range.
bool SetJobOption(JobSettings& settings, std::string_view name, std::string_view value, std::string* error);

// The settings with what they leave open taken from the document's first
// page (paper from its size, resolution, copies and duplex from a raster
// header); the paper is then a code and the resolution set.
struct ResolvedJob {
    JobSettings settings;
    PaperSize paper;
    uint32_t frameWidth = 0, frameHeight = 0;  // the printable area (custom: the page), device pixels
};
bool ResolveJob(const JobSettings& settings, const SourcePageInfo& firstPage, ResolvedJob* job, std::string* error);

// The start-of-document print information block (3356 bytes) of a resolved job.
bool BuildPInfo(const ResolvedJob& job, std::vector<uint8_t>* pinfo, std::string* error);
