// The printer's capabilities, one table shared by the printer application,
// the classic CUPS filter and the PPD generator: the language families and
// their emulation codes, the papers of the renderer's paper table with their
// IPP and PPD names, the media types, and the ranges of every job setting.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace caps {

// Texts of the table are NUL-terminated literals.

// One printer language family, served by one driver.
struct Family {
    const char* driver;       // driver name of the application, PPD file stem
    const char* description;  // shown by `drivers` and in the web page
    const char* language;     // what the printer receives, in words
    uint8_t emulation;             // emulation code of the renderer
    std::span<const int> resolutions;  // dots per inch served, ascending
    // Duplex field value for "one-sided": 3 where the language has an
    // explicit one-sided setting, 0 (the printer's own setting) where not.
    uint32_t oneSidedDuplex;
    bool duplex;  // the language carries two-sided printing
};

std::span<const Family> Families();
const Family* FindFamily(std::string_view driver);

// A paper of the renderer's paper table (codes 1 to 14).
struct Paper {
    uint8_t code;             // paper code of the print information block
    const char* pwg;     // PWG self-describing media name (IPP "media")
    const char* ppd;     // PPD PageSize keyword
    const char* text;    // human-readable name
    // Physical size at 600 dpi and margins of the printable area (centred
    // on the page), from the renderer's paper table.
    uint32_t Width600() const;
    uint32_t Height600() const;
    uint32_t MarginX() const;
    uint32_t MarginY() const;
    // Size in hundredths of millimetres (IPP media-col) and points (PPD).
    int Width100mm() const;
    int Height100mm() const;
    double WidthPt() const;
    double HeightPt() const;
};

std::span<const Paper> Papers();
const Paper* FindPaperByPwg(std::string_view pwg);
const Paper* FindPaperByPpd(std::string_view ppd);
const Paper* FindPaperByCode(uint32_t code);
// The paper whose physical size is within 1 mm of the given one (both in
// hundredths of millimetres), portrait or landscape; null when none is.
const Paper* FindPaperBySize(int width100mm, int height100mm);
inline constexpr const char* kDefaultPaper = "na_letter_8.5x11in";

// Custom page sizes (paper code 15) offered, hundredths of millimetres:
// from 1 inch square up to the largest paper (8.5 x 14 in), which the
// renderer's frame holds at every resolution.
inline constexpr int CustomMin100mm() { return 2540; }
inline constexpr int CustomMaxWidth100mm() { return 21590; }
inline constexpr int CustomMaxHeight100mm() { return 35560; }
// Largest margin of the papers, hundredths of millimetres: what the
// application and the PPDs announce, so that no announced area is cut.
int MarginX100mm();
int MarginY100mm();

// Media types: IPP keyword, PPD MediaType choice and the paper type code.
struct MediaType {
    uint8_t code;
    const char* ipp;
    const char* ppd;
    const char* text;
};
std::span<const MediaType> MediaTypes();
const MediaType* FindMediaTypeByIpp(std::string_view keyword);
const MediaType* FindMediaTypeByPpd(std::string_view choice);

// Paper sources: IPP media-source, PPD InputSlot choice, source code.
struct PaperSource {
    uint8_t code;
    const char* ipp;
    const char* ppd;
    const char* text;
};
std::span<const PaperSource> PaperSources();
const PaperSource* FindPaperSourceByIpp(std::string_view keyword);
const PaperSource* FindPaperSourceByPpd(std::string_view choice);

// Power-save delays the printer knows, minutes (0 = off).
std::span<const int> PowerSaveMinutes();
// Pages per sheet the renderer's N-up serves.
std::span<const int> NumberUp();
inline constexpr int kMaxCopies = 999;

// print-darkness (-100..100, IPP) to the density setting: 1 light, 0 normal,
// 2 dark.
uint32_t DensityFromDarkness(int darkness);

}  // namespace caps
