// The capability table: the values behind capability_table.h.
#include "capabilities/capability_table.h"

#include <algorithm>
#include <cstdlib>

#include "printjob/paper.h"

namespace caps {

namespace {

// Holds the fixed capability tables and answers lookups over them. Each Find function scans its
// table from the top, compares exactly, and returns a pointer into static storage that callers
// must not free, or null when nothing matches. Paper rows carry only codes and names; their sizes
// and margins are computed on request from the pixel figures of printjob/paper.h at 600 dpi, then
// converted to millimetres or points. The tables are constant, so no call order is needed.
constexpr int kAllResolutions[] = {300, 600, 1200};
// PCL5e pages are refused at 1200 dpi: the language serves 300 and 600.
constexpr int kPcl5eResolutions[] = {300, 600};

// The fourth value is the emulation code that MakeJobSettings copies into the job. The last two
// work together: OLDGDI has duplex false, so a two-sided job is refused, and its one-sided value
// is 0.
constexpr Family kFamilies[] = {
    {"pelk4_tzpl", "Korvane LBP TZPL", "TZPL", 0, kAllResolutions, 3, true},
    {"pelk4_tzpl1", "Korvane LBP TZPL-1", "TZPL", 1, kAllResolutions, 3, true},
    {"pelk4_tzpl2", "Korvane LBP TZPL-2", "TZPL", 2, kAllResolutions, 3, true},
    {"pelk4_pcl5e", "Korvane LBP PCL5e", "PCL5e raster", 3, kPcl5eResolutions, 0, true},
    {"pelk4_pclxl", "Korvane LBP PCL XL", "PCL XL raster", 4, kAllResolutions, 3, true},
    {"pelk4_oldgdi", "Korvane LBP OLDGDI", "OLDGDI (BRISK)", 5, kAllResolutions, 0, false},
};

// Names must not be mixed between columns: the PPD keyword "B5" is the JIS paper, code 6, while
// the text "B5" belongs to code 14, whose keyword is "ISOB5". Row order matters to
// FindPaperBySize, which takes the first match.
constexpr Paper kPapers[] = {
    {1, "na_letter_8.5x11in", "Letter", "Letter"},
    {2, "na_legal_8.5x14in", "Legal", "Legal"},
    {3, "na_executive_7.25x10.5in", "Executive", "Executive"},
    {4, "na_foolscap_8.5x13in", "FanFoldGermanLegal", "Folio"},
    {5, "iso_a4_210x297mm", "A4", "A4"},
    {6, "jis_b5_182x257mm", "B5", "JIS B5"},
    {7, "iso_a5_148x210mm", "A5", "A5"},
    {8, "iso_a6_105x148mm", "A6", "A6"},
    {9, "na_number-10_4.125x9.5in", "Env10", "Envelope #10"},
    {10, "na_monarch_3.875x7.5in", "EnvMonarch", "Envelope Monarch"},
    {11, "iso_dl_110x220mm", "EnvDL", "Envelope DL"},
    {12, "iso_c5_162x229mm", "EnvC5", "Envelope C5"},
    {13, "iso_c6_114x162mm", "EnvC6", "Envelope C6"},
    {14, "iso_b5_176x250mm", "ISOB5", "B5"},
};

constexpr MediaType kMediaTypes[] = {
    {0, "auto", "Auto", "Printer default"},
    {1, "stationery", "Plain", "Plain paper"},
    {2, "stationery-heavyweight", "Thick", "Thick paper"},
    {3, "stationery-lightweight", "Thin", "Thin paper"},
    {4, "stationery-bond", "Bond", "Bond paper"},
    {5, "stationery-colored", "Color", "Coloured paper"},
    {6, "cardstock", "Card", "Card stock"},
    {7, "labels", "Label", "Labels"},
    {8, "transparency", "Transparency", "Transparency"},
    {9, "envelope", "Envelope", "Envelope"},
    {10, "stationery-recycled", "Recycled", "Used paper"},
};

// The sources the page headers tell apart; "auto" leaves the choice to
// the printer.
constexpr PaperSource kSources[] = {
    {0, "auto", "Auto", "Automatic"},
    {1, "tray-1", "Upper", "Upper cassette"},
    {2, "tray-2", "Lower", "Lower cassette"},
    {4, "manual", "Manual", "Manual feed"},
    {6, "by-pass-tray", "MPTray", "Multi-purpose tray"},
};

constexpr int kPowerSave[] = {0, 5, 10, 15, 30, 45, 60};
constexpr int kNumberUp[] = {1, 2, 4, 9, 16};

// An inch is 2540 hundredths of a millimetre, and adding 300, half the divisor, rounds to nearest:
// 5100 pixels give 12954300 / 600 = 21590. The product is formed in 64 bits so that large pixel
// counts do not wrap.
int Hundredths(uint32_t pixels600) { return static_cast<int>((uint64_t{pixels600} * 2540 + 300) / 600); }

}  // namespace

std::span<const Family> Families() { return kFamilies; }

const Family* FindFamily(std::string_view driver) {
    for (const Family& f : kFamilies)
        if (std::string_view(f.driver) == driver) return &f;
    return nullptr;
}

uint32_t Paper::Width600() const { return PhysicalPaperPixels(code, 600).width; }
uint32_t Paper::Height600() const { return PhysicalPaperPixels(code, 600).height; }
// Half the difference, since the printable area is centred; an odd pixel is dropped. The
// subtraction is unsigned, so the printable width must not exceed the physical one.
uint32_t Paper::MarginX() const { return (Width600() - PrintablePaperPixels(code, 600).width) / 2; }
uint32_t Paper::MarginY() const { return (Height600() - PrintablePaperPixels(code, 600).height) / 2; }
int Paper::Width100mm() const { return Hundredths(Width600()); }
int Paper::Height100mm() const { return Hundredths(Height600()); }
// A point is 1/72 inch, so 5100 pixels give 612 points; unlike the millimetre sizes, the result is
// not rounded to a whole number.
double Paper::WidthPt() const { return Width600() * 72.0 / 600.0; }
double Paper::HeightPt() const { return Height600() * 72.0 / 600.0; }

std::span<const Paper> Papers() { return kPapers; }

const Paper* FindPaperByPwg(std::string_view pwg) {
    for (const Paper& p : kPapers)
        if (std::string_view(p.pwg) == pwg) return &p;
    return nullptr;
}

const Paper* FindPaperByPpd(std::string_view ppd) {
    for (const Paper& p : kPapers)
        if (std::string_view(p.ppd) == ppd) return &p;
    return nullptr;
}

// Codes 0 and 15 (custom size) have no row and give null.
const Paper* FindPaperByCode(uint32_t code) {
    for (const Paper& p : kPapers)
        if (p.code == code) return &p;
    return nullptr;
}

// Both sides must agree within 100 units, limits included: a paper 21590 wide accepts 21490 to
// 21690. The second half of the test swaps the given sides for landscape, and the result does not
// tell which way round matched.
const Paper* FindPaperBySize(int w, int h) {
    for (const Paper& p : kPapers) {
        const int pw = p.Width100mm(), ph = p.Height100mm();
        if ((std::abs(pw - w) <= 100 && std::abs(ph - h) <= 100) || (std::abs(pw - h) <= 100 && std::abs(ph - w) <= 100))
            return &p;
    }
    return nullptr;
}

// Rounded up, so that nothing inside the announced area is cut on any paper.
int MarginX100mm() {
    uint32_t m = 0;
    for (const Paper& p : kPapers) m = std::max(m, p.MarginX());
    // Adding 599 before dividing rounds up: 100 pixels are 423.33 units and become 424. The
    // largest margin is chosen in pixels first, so rounding happens once.
    return static_cast<int>((uint64_t{m} * 2540 + 599) / 600);
}

int MarginY100mm() {
    uint32_t m = 0;
    for (const Paper& p : kPapers) m = std::max(m, p.MarginY());
    return static_cast<int>((uint64_t{m} * 2540 + 599) / 600);
}

std::span<const MediaType> MediaTypes() { return kMediaTypes; }

const MediaType* FindMediaTypeByIpp(std::string_view keyword) {
    for (const MediaType& t : kMediaTypes)
        if (std::string_view(t.ipp) == keyword) return &t;
    return nullptr;
}

// Takes the PPD spelling, such as "Plain"; the IPP keyword of the same row, "stationery", finds
// nothing here.
const MediaType* FindMediaTypeByPpd(std::string_view choice) {
    for (const MediaType& t : kMediaTypes)
        if (std::string_view(t.ppd) == choice) return &t;
    return nullptr;
}

std::span<const PaperSource> PaperSources() { return kSources; }

// Source codes have gaps (0, 1, 2, 4, 6), so a code cannot serve as an index into the table.
const PaperSource* FindPaperSourceByIpp(std::string_view keyword) {
    for (const PaperSource& p : kSources)
        if (std::string_view(p.ipp) == keyword) return &p;
    return nullptr;
}

const PaperSource* FindPaperSourceByPpd(std::string_view choice) {
    for (const PaperSource& p : kSources)
        if (std::string_view(p.ppd) == choice) return &p;
    return nullptr;
}

std::span<const int> PowerSaveMinutes() { return kPowerSave; }
std::span<const int> NumberUp() { return kNumberUp; }

// The limits themselves count as normal: -33 and 33 give 0, -34 gives 1 and 34 gives 2. The range
// is not checked here; MakeJobSettings refuses values beyond 100 either way before calling.
uint32_t DensityFromDarkness(int darkness) {
    if (darkness < -33) return 1;
    if (darkness > 33) return 2;
    return 0;
}

}  // namespace caps
