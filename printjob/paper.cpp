/*
 * Turns a paper given as text, code or page size into one of fourteen known sheets or a custom
 * size, and a code into pixels at a resolution. ParsePaper and PaperForPage search the same
 * constant table and copy the matching row into a PaperSize, so that code, name and millimetres
 * stay together. Sheet pixels come from that table too, while the printable area comes from
 * PaperTable of the core. No call changes any state, so they may come in any order.
 */
#include "printjob/paper.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/paper.h"

namespace {

struct NamedPaper {
    int code;
    const char* name;
    const char* aliases[3];  // other spellings users write, lower case
    double widthMm, heightMm;
    uint32_t width600, height600;  // the physical sheet in pixels at 600 dpi
};

// Rows are upright (width below height), which PaperForPage relies on. Each needs a first alias,
// because PaperNames appends aliases[0] untested. Where two rows match within a tolerance, the
// earlier one wins.
const NamedPaper kPapers[] = {
    {1, "Letter", {"letter", "us-letter", nullptr}, 215.9, 279.4, 5100, 6600},
    {2, "Legal", {"legal", "us-legal", nullptr}, 215.9, 355.6, 5100, 8400},
    {3, "Executive", {"executive", nullptr, nullptr}, 184.15, 266.7, 4350, 6300},
    {4, "Folio", {"folio", nullptr, nullptr}, 215.9, 330.2, 5100, 7800},
    {5, "A4", {"a4", nullptr, nullptr}, 210, 297, 4960, 7016},
    {6, "JIS B5", {"jis-b5", "b5-jis", "jisb5"}, 182, 257, 4299, 6071},
    {7, "A5", {"a5", nullptr, nullptr}, 148, 210, 3496, 4960},
    {8, "A6", {"a6", nullptr, nullptr}, 105, 148, 2480, 3496},
    {9, "COM10", {"com10", "com-10", "env10"}, 104.775, 241.3, 2475, 5700},
    {10, "Monarch", {"monarch", nullptr, nullptr}, 98.425, 190.5, 2325, 4500},
    {11, "DL", {"dl", nullptr, nullptr}, 110, 220, 2598, 5197},
    {12, "C5", {"c5", nullptr, nullptr}, 162, 229, 3827, 5409},
    {13, "C6", {"c6", nullptr, nullptr}, 114, 162, 2693, 3827},
    {14, "B5", {"b5", "iso-b5", nullptr}, 176, 250, 4157, 5906},
};

const NamedPaper* ByCode(int code) {
    for (const NamedPaper& p : kPapers)
        if (p.code == code) return &p;
    return nullptr;
}

PaperSize Named(const NamedPaper& p) { return PaperSize{p.code, p.name, p.widthMm, p.heightMm}; }

// The product is taken in 64 bits and the division drops the fraction: 4299 at 300 dpi gives 2149,
// not 2150.
uint32_t AtDpi(uint32_t v600, uint32_t dpi) { return static_cast<uint32_t>(uint64_t{v600} * dpi / 600); }

bool ParseNumber(std::string_view s, double* v) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, *v);
    return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

PaperPixels PhysicalPaperPixels(int code, uint32_t dpi) {
    const NamedPaper* p = ByCode(code);
    if (p == nullptr) return {};
    return {AtDpi(p->width600, dpi), AtDpi(p->height600, dpi)};
}

PaperPixels PrintablePaperPixels(int code, uint32_t dpi) {
    if (code < 1 || code > 14) return {};
    return {AtDpi(PaperTable[code].ulWidth, dpi), AtDpi(PaperTable[code].ulHeight, dpi)};
}

bool ParsePaper(std::string_view text, PaperSize* paper, std::string* error) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int code = 0;
    auto r = std::from_chars(lower.data(), lower.data() + lower.size(), code);
    // Only a text that is a number to its end counts as a code: "210x297mm" stops at the x and
    // goes on to the sizes below. A number too large for int falls through as well and ends as an
    // unknown paper.
    if (!lower.empty() && r.ec == std::errc() && r.ptr == lower.data() + lower.size()) {
        if (code == kCustomPaperCode) {
            *paper = PaperSize{kCustomPaperCode, "custom", 0, 0};
            return true;
        }
        if (const NamedPaper* p = ByCode(code)) {
            *paper = Named(*p);
            return true;
        }
        *error = "paper code " + std::string(text) + ": use 1 to 15 or a name (" + PaperNames() + ")";
        return false;
    }
    for (const NamedPaper& p : kPapers)
        for (const char* alias : p.aliases)
            if (alias != nullptr && lower == alias) {
                *paper = Named(p);
                return true;
            }
    const size_t x = lower.find('x');
    // Aliases were tried first, so the x of "executive" does not get here. For "210x297mm" x is 3,
    // and the height is the 9 - 3 - 3 = 3 characters from position 4.
    if (x != std::string::npos && lower.size() > x + 3 && lower.compare(lower.size() - 2, 2, "mm") == 0) {
        double w = 0, h = 0;
        // Orientation counts in this form: 216x279mm becomes Letter, but 297x210mm stays a custom
        // size.
        if (ParseNumber(std::string_view(lower).substr(0, x), &w) &&
            ParseNumber(std::string_view(lower).substr(x + 1, lower.size() - x - 3), &h)) {
            // The test is negated so that a NaN, which from_chars can deliver, fails it too.
            if (!(w > 0 && h > 0 && w <= 1000 && h <= 1000)) {
                *error = "paper " + std::string(text) + ": sizes from above 0 to 1000 mm";
                return false;
            }
            // A named paper's size (within half a millimetre) is that paper.
            for (const NamedPaper& p : kPapers)
                if (std::fabs(p.widthMm - w) <= 0.5 && std::fabs(p.heightMm - h) <= 0.5) {
                    *paper = Named(p);
                    return true;
                }
            *paper = PaperSize{kCustomPaperCode, "custom", w, h};
            return true;
        }
    }
    *error = "unknown paper " + std::string(text) + ": use " + PaperNames() + ", a code 1 to 15 or WIDTHxHEIGHTmm";
    return false;
}

PaperSize PaperForPage(double widthPt, double heightPt) {
    double a = widthPt * 25.4 / 72, b = heightPt * 25.4 / 72;
    // The shorter side is compared with the width, so a landscape page finds the same paper as an
    // upright one.
    if (a > b) std::swap(a, b);
    for (const NamedPaper& p : kPapers)
        if (std::fabs(p.widthMm - a) <= 0.02 * p.widthMm && std::fabs(p.heightMm - b) <= 0.02 * p.heightMm)
            return Named(p);
    // With no near match the smallest area that holds the page wins: 400 x 600 points is 141.1 x
    // 211.7 mm, for which A5 is too short, so C5 is taken.
    const NamedPaper* best = nullptr;
    for (const NamedPaper& p : kPapers)
        if (p.widthMm >= a && p.heightMm >= b && (best == nullptr || p.widthMm * p.heightMm < best->widthMm * best->heightMm))
            best = &p;
    return best != nullptr ? Named(*best) : PaperSize{};
}

std::string PaperNames() {
    std::string s;
    for (const NamedPaper& p : kPapers) {
        if (!s.empty()) s += ", ";
        s += p.aliases[0];
    }
    return s;
}
