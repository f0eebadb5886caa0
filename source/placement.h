// Where a document page lands on the renderer's frame, as the graphics stage
// decides it: scaled to fit the area it is given keeping its aspect (or 1:1),
// centred, turned a quarter when its orientation differs from the area's.
// The area is the paper's printable area, or an N-up cell (the renderer adds
// the cell's origin itself, so a cell is drawn from (0, 0)).
#pragma once

#include <cstdint>

enum class FitMode : uint8_t {
    Auto,     // documents (PDF) fit, page images and rasters keep their size (1:1)
    Fit,      // scaled to fit the area, keeping the aspect
    NoScale,  // 1:1 at the job's resolution, centred, cut at the area's edges
};

// What the job asks of the next page.
struct PageTarget {
    uint32_t resolution = 600;                 // device dots per inch
    uint32_t areaWidth = 0, areaHeight = 0;    // the area the page is placed in, device pixels
    uint32_t frameWidth = 0, frameHeight = 0;  // drawing is clipped to the frame
    FitMode fit = FitMode::Auto;
    bool autoRotate = true;  // a landscape page on a portrait area (and the reverse) is turned
    uint32_t enlarge = 1;    // a poster of n x n sheets draws the page n times larger
};

// A quarter turn clockwise (90) or counter-clockwise (270), or none.
enum class PageRotation : uint16_t { None = 0, Cw90 = 90, Ccw90 = 270 };

struct PagePlacement {
    int32_t left = 0, top = 0;       // frame position of the image's top-left pixel (may be negative: cut)
    uint32_t width = 0, height = 0;  // the image's size on the frame, device pixels, after turning
    uint32_t frameWidth = 0, frameHeight = 0;  // the clip
    PageRotation rotation = PageRotation::None;
    double scale = 1.0;  // device pixels per source pixel (per point * 72 / dpi for documents)
};

// Places a page of the given size (device pixels at 1:1 for images and
// rasters; for documents, the page's size at the job's resolution) in the
// target. `document` selects what FitMode::Auto means.
PagePlacement PlacePage(double pageWidth, double pageHeight, const PageTarget& target, bool document);
