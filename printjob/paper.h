// Papers by name: the renderer's paper codes 1 to 14 with the names users
// know, their physical sizes, and the reading of a paper given by name, by
// code or as WIDTHxHEIGHTmm (a custom size, paper code 15, unless it is one
// of the named papers).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int kCustomPaperCode = 15;

struct PaperSize {
    int code = 0;              // 1..14, or 15 for a custom size
    const char* name = "";     // "A4", "Letter", ...; "custom" for code 15
    double widthMm = 0, heightMm = 0;  // the physical sheet (custom: the size asked)
};

// Physical size of paper code 1..14 in pixels at 600 dpi (0 x 0 otherwise).
struct PaperPixels {
    uint32_t width = 0, height = 0;
};
PaperPixels PhysicalPaperPixels(int code, uint32_t dpi);
// The printable area (the renderer's frame) of paper code 1..14 at dpi.
PaperPixels PrintablePaperPixels(int code, uint32_t dpi);

// Reads "a4", "Letter", "jis-b5", "5", "210x297mm", ... (names without regard
// to case). False with *error set for anything else (an unknown name, a size
// of 0 or one larger than 432 x 1000 mm).
bool ParsePaper(std::string_view text, PaperSize* paper, std::string* error);
// The named paper a page of the given size (points, either orientation) is
// printed on: the paper within 2 % of it, else the smallest paper that holds
// it; code 0 when none does.
PaperSize PaperForPage(double widthPt, double heightPt);
// The names `pelk4 print --help` lists, comma-separated.
std::string PaperNames();
