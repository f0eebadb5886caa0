/*
 * Takes a print job from option texts to the print information block sent to the printer.
 * SetJobOption checks one name and value at a time and stores it in the settings; ResolveJob then
 * fills what was left unset from the first page and fixes the paper and the frame size in pixels;
 * BuildPInfo writes the resolved job over a default block. The steps run in that order, because
 * BuildPInfo relies on the paper and frame that ResolveJob found. Functions that can fail return
 * false with the reason in *error, and leave the caller's result as it was.
 */
#include "printjob/job_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "printjob/pinfo_fields.h"

namespace {

constexpr uint32_t kPInfoStartDoc = 4;

// Accepts decimal digits only: no sign, no spaces, nothing after the number, and no value above 32
// bits. *v may be changed even when the result is false ("12x" stores 12), so callers parse into a
// local first.
bool ParseUnsigned(std::string_view s, uint32_t* v) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The comma expression stores the value and returns true, also when the stored value is false. An
// unknown word leaves *v alone; the words are case-sensitive.
bool ParseBool(std::string_view s, bool* v) {
    if (s == "on" || s == "yes" || s == "true" || s == "1") return *v = true, true;
    if (s == "off" || s == "no" || s == "false" || s == "0") return *v = false, true;
    return false;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

// A number option within [lo, hi].
bool Number(std::string_view name, std::string_view value, uint32_t lo, uint32_t hi, uint32_t* out, std::string* error) {
    uint32_t v = 0;
    if (!ParseUnsigned(value, &v) || v < lo || v > hi)
        return Fail(error, std::string(name) + " " + std::string(value) + ": use " + std::to_string(lo) + " to " +
                               std::to_string(hi));
    *out = v;
    return true;
}

// For number fields only. A value too large for its field is refused with the field's name instead
// of being cut.
bool SetField(std::vector<uint8_t>& pinfo, const std::string& name, uint64_t value, std::string* error) {
    const PInfoField* f = FindPInfoField(name);
    if (f == nullptr) return Fail(error, "no print-information field " + name);
    if (f->type == PInfoFieldType::Text) return Fail(error, name + " is a text field");
    if (!SetPInfoNumber(pinfo, *f, value)) return Fail(error, name + ": " + std::to_string(value) + " does not fit");
    return true;
}

// Sets a field from text, by the field's type: a text field takes it as it is, any other must
// parse as a number.
bool SetNamedField(std::vector<uint8_t>& pinfo, const std::string& name, const std::string& text, std::string* error) {
    const PInfoField* f = FindPInfoField(name);
    if (f == nullptr) return Fail(error, "no print-information field " + name);
    if (f->type == PInfoFieldType::Text) {
        if (!SetPInfoText(pinfo, *f, text)) return Fail(error, name + "=" + text + ": too long");
        return true;
    }
    uint64_t v = 0;
    size_t used = 0;
    try {
        // Base 0 reads the prefix: "0x10" is 16 and "010" is 8. stoull throws on text without a
        // number and on overflow; used = 0 then marks the failure.
        v = std::stoull(text, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    // "12ab" uses 2 of 4 characters and is refused. Empty text needs its own test, as its size
    // equals the 0 that marks a failure.
    if (text.empty() || used != text.size()) return Fail(error, name + "=" + text + ": not a number");
    return SetField(pinfo, name, v, error);
}

// The largest custom page the renderer takes, in pixels of the frame: the
// block holds 16-bit sizes (halved at 1200 dpi), and a row of the frame, in
// whole 32-pixel words, must stay within the 65535 pixels that the band and
// image headers can describe.
struct CustomLimit {
    uint32_t width, height;
};
CustomLimit CustomPageLimit(uint32_t dpi) {
    const uint32_t scale = dpi == 1200 ? 2 : 1;  // the frame holds the block's size doubled at 1200 dpi
    const uint32_t word = 32 * scale;
    // The width is rounded down to whole words: 65504 at 600 dpi (2047 words of 32) and 65472 at
    // 1200 dpi (1023 of 64, so that half of it is still whole words). Only the height doubles at
    // 1200 dpi, to 131070, because the 65535 pixel limit of a row holds at every resolution.
    return {0xFFFF / word * word, 0xFFFF * scale};
}

}  // namespace

bool ParsePageRanges(std::string_view text, PageRanges* ranges, std::string* error) {
    PageRanges out;
    size_t pos = 0;
    // With <=, the empty part after a last comma is still looked at: "1," gives "1" and then "",
    // which is refused. Empty text is refused in the same way, so an empty list only means that no
    // ranges were given.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view part = text.substr(pos, comma - pos);
        PageRange r;
        const size_t dash = part.find('-');
        bool ok;
        if (dash == std::string_view::npos) {
            ok = ParseUnsigned(part, &r.first);
            r.last = r.first;
        } else {
            ok = ParseUnsigned(part.substr(0, dash), &r.first);
            std::string_view end = part.substr(dash + 1);
            // An open end such as "10-" is stored as the largest number, which LastPageNamed looks
            // for. A missing start, as in "-5", has already failed.
            if (end.empty()) r.last = UINT32_MAX;
            else ok = ok && ParseUnsigned(end, &r.last);
        }
        // Pages count from 1. Backward ranges such as 5-3 are refused, not swapped.
        if (!ok || r.first == 0 || r.first > r.last)
            return Fail(error, "pages " + std::string(text) + ": use ranges such as 1-3,7,10-");
        out.push_back(r);
        pos = comma + 1;
    }
    *ranges = std::move(out);
    return true;
}

// An empty list selects every page. Ranges may overlap and stand in any order, since one match is
// enough.
bool PageSelected(const PageRanges& ranges, uint32_t page) {
    if (ranges.empty()) return true;
    for (const PageRange& r : ranges)
        if (page >= r.first && page <= r.last) return true;
    return false;
}

// 0 means that no last page is known: the list is empty or a range has an open end. "1-3,7" gives
// 7, "1-3,10-" gives 0.
uint32_t LastPageNamed(const PageRanges& ranges) {
    uint32_t last = 0;
    for (const PageRange& r : ranges) {
        if (r.last == UINT32_MAX) return 0;
        last = std::max(last, r.last);
    }
    return last;
}

// Names and values are case-sensitive. The options named here are tried first, and only then the
// fields of the print information block, so an option wins over a field of the same name.
bool SetJobOption(JobSettings& s, std::string_view name, std::string_view value, std::string* error) {
    const std::string v(value);
    if (name == "paper") {
        PaperSize p;
        // Parsed here only to report a bad paper early; the text is what is kept, and ResolveJob
        // parses it again.
        if (!ParsePaper(value, &p, error)) return false;
        s.paper = v;
        return true;
    }
    if (name == "resolution") {
        uint32_t dpi = 0;
        if (!ParseUnsigned(value, &dpi) || (dpi != 300 && dpi != 600 && dpi != 1200))
            return Fail(error, "resolution " + v + ": use 300, 600 or 1200");
        s.resolution = dpi;
        return true;
    }
    // 0 is not accepted, because ResolveJob reads a copy count of 0 as not set.
    if (name == "copies") return Number(name, value, 1, 999, &s.copies, error);
    if (name == "duplex") {
        if (value == "none" || value == "off" || value == "one-sided") s.duplex = Duplex::None;
        else if (value == "long" || value == "long-edge" || value == "two-sided-long-edge") s.duplex = Duplex::LongEdge;
        else if (value == "short" || value == "short-edge" || value == "two-sided-short-edge") s.duplex = Duplex::ShortEdge;
        else return Fail(error, "duplex " + v + ": use none, long or short");
        return true;
    }
    if (name == "nup") {
        uint32_t n = 0;
        if (!ParseUnsigned(value, &n) || (n != 1 && n != 2 && n != 4 && n != 9 && n != 16))
            return Fail(error, "nup " + v + ": use 1, 2, 4, 9 or 16");
        s.nup = n;
        return true;
    }
    if (name == "nup-order") return Number(name, value, 0, 3, &s.nupOrder, error);
    if (name == "toner-save") return ParseBool(value, &s.tonerSave) || Fail(error, "toner-save " + v + ": use on or off");
    // Five steps are taken here; BuildPInfo reduces them to the three levels of the block.
    if (name == "density") return Number(name, value, 1, 5, &s.density, error);
    if (name == "emulation") {
        uint32_t e = 0;
        if (!Number(name, value, 0, 5, &e, error)) return false;
        s.emulation = static_cast<int>(e);
        return true;
    }
    if (name == "pcl-rows") {
        if (value != "designed" && value != "compact") return Fail(error, "pcl-rows " + v + ": use designed or compact");
        s.pclRows = value == "compact" ? 1 : 0;
        return true;
    }
    if (name == "fit") {
        if (value == "fit" || value == "on") s.fit = FitMode::Fit;
        else if (value == "none" || value == "off") s.fit = FitMode::NoScale;
        else if (value == "auto") s.fit = FitMode::Auto;
        else return Fail(error, "fit " + v + ": use fit, none or auto");
        return true;
    }
    if (name == "orientation") {
        if (value != "portrait" && value != "landscape") return Fail(error, "orientation " + v + ": use portrait or landscape");
        s.landscape = value == "landscape";
        return true;
    }
    if (name == "rotate180") return ParseBool(value, &s.rotate180) || Fail(error, "rotate180 " + v + ": use on or off");
    if (name == "poster") return Number(name, value, 0, 600, &s.poster, error);
    if (name == "poster-overlap") return Number(name, value, 0, 65535, &s.posterOverlap, error);
    if (name == "booklet") return ParseBool(value, &s.booklet) || Fail(error, "booklet " + v + ": use on or off");
    if (name == "reverse") return Number(name, value, 0, 3, &s.reverse, error);
    if (name == "border") return ParseBool(value, &s.border) || Fail(error, "border " + v + ": use on or off");
    if (name == "pages") return ParsePageRanges(value, &s.pages, error);
    if (name == "document-name") {
        s.documentName = v;
        return true;
    }
    // Only the name is checked here. The value is parsed in BuildPInfo, so a bad one passes this
    // call and fails there. A field given twice is kept twice, and the later one is written last.
    if (FindPInfoField(std::string(name)) != nullptr) {
        s.fields.emplace_back(std::string(name), v);
        return true;
    }
    return Fail(error, "unknown option " + std::string(name));
}

// Works on a copy of the settings and hands it over at the end, so a failure leaves *job
// untouched. What the user set wins over the first page's hints, and the hints win over the fixed
// defaults.
bool ResolveJob(const JobSettings& in, const SourcePageInfo& first, ResolvedJob* job, std::string* error) {
    ResolvedJob r;
    r.settings = in;
    JobSettings& s = r.settings;
    if (s.resolution == 0) {
        const uint32_t d = first.hints.resolution;
        // A hint the printer has no mode for is dropped, not rounded: 400 gives 600.
        s.resolution = d == 300 || d == 600 || d == 1200 ? d : 600;
    }
    // A hint above the limit of the copies option is lowered to it: 1500 becomes 999.
    if (s.copies == 0) s.copies = first.hints.copies != 0 ? std::min<uint32_t>(first.hints.copies, 999) : 1;
    // The hint's number is cast directly, so it must use the values of Duplex; 0 means no hint.
    if (s.duplex == Duplex::Unset && first.hints.duplex != 0) s.duplex = static_cast<Duplex>(first.hints.duplex);
    const uint32_t dpi = s.resolution;
    if (!s.paper.empty()) {
        if (!ParsePaper(s.paper, &r.paper, error)) return false;
    } else if (first.document || first.pixelWidth == 0) {
        r.paper = PaperForPage(first.widthPt, first.heightPt);
        if (r.paper.code == 0) r.paper = PaperForPage(612, 1008);  // larger than every paper: Legal, fitted
    } else {
        // A page image or raster goes on the smallest paper whose sheet holds
        // it at the job's resolution.
        uint32_t w = first.pixelWidth, h = first.pixelHeight;
        // Brings the page to the job's resolution: 2550 pixels at 300 dpi count as 5100 at 600.
        // The product is 64-bit because pixels times dpi can pass 32 bits. A page without a
        // resolution is taken to be at the job's already, which also avoids a division by zero.
        if (first.xdpi != 0 && first.ydpi != 0 && (first.xdpi != dpi || first.ydpi != dpi)) {
            w = static_cast<uint32_t>(uint64_t{w} * dpi / first.xdpi);
            h = static_cast<uint32_t>(uint64_t{h} * dpi / first.ydpi);
        }
        uint64_t bestArea = 0;
        // Goes through the fixed papers; the custom size is not tried. The page is not turned to
        // make it fit, so a wide raster needs a sheet at least that wide. Of two papers with the
        // same area, the lower code stays.
        for (int code = 1; code <= 14; ++code) {
            const PaperPixels p = PhysicalPaperPixels(code, dpi);
            if (w > p.width || h > p.height) continue;
            const uint64_t area = uint64_t{p.width} * p.height;
            if (r.paper.code == 0 || area < bestArea) {
                ParsePaper(std::to_string(code), &r.paper, error);
                bestArea = area;
            }
        }
        // Code 0 means that no sheet was large enough. Only a job that scales its pages can go on,
        // and it gets Legal.
        if (r.paper.code == 0) {
            if (s.fit != FitMode::Fit)
                return Fail(error, "a page of " + std::to_string(first.pixelWidth) + " x " +
                                       std::to_string(first.pixelHeight) + " pixels at " + std::to_string(dpi) +
                                       " dpi fits no paper (the largest is Legal, " +
                                       std::to_string(PhysicalPaperPixels(2, dpi).width) + " x " +
                                       std::to_string(PhysicalPaperPixels(2, dpi).height) +
                                       "); use --paper 15 for a custom size or --fit");
            ParsePaper("2", &r.paper, error);
        }
    }
    // A custom size comes from the first source there is: the pixels given by the user, the
    // millimetres of the paper, the pixels of the first page, or its size in points.
    if (r.paper.code == kCustomPaperCode) {
        uint32_t w = 0, h = 0;
        if (!s.customPixels.empty()) {
            char x = 0;
            if (std::sscanf(s.customPixels.c_str(), "%u%c%u", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w == 0 || h == 0)
                return Fail(error, "custom size " + s.customPixels + ": use WIDTHxHEIGHT");
        } else if (r.paper.widthMm > 0) {
            // 210 mm at 600 dpi is 4960.6 and becomes 4961.
            w = static_cast<uint32_t>(std::lround(r.paper.widthMm * dpi / 25.4));
            h = static_cast<uint32_t>(std::lround(r.paper.heightMm * dpi / 25.4));
            // The block holds half of the size at 1200 dpi, so an odd result is lowered to even:
            // 210 mm gives 9921, then 9920.
            if (dpi == 1200) w &= ~1u, h &= ~1u;
        } else if (first.pixelWidth != 0) {
            w = first.pixelWidth;
            h = first.pixelHeight;
        } else {
            w = static_cast<uint32_t>(std::lround(first.widthPt * dpi / 72));
            h = static_cast<uint32_t>(std::lround(first.heightPt * dpi / 72));
            if (dpi == 1200) w &= ~1u, h &= ~1u;
        }
        // Computed sizes are even by now; this catches pixel counts given by the user or taken
        // from the page, which are refused instead of changed.
        if (dpi == 1200 && (w % 2 || h % 2)) return Fail(error, "a custom page at 1200 dpi needs an even width and height");
        const CustomLimit limit = CustomPageLimit(dpi);
        // Keeps the size within the fields that BuildPInfo fills from the frame.
        if (w > limit.width || h > limit.height)
            return Fail(error, "a custom page of " + std::to_string(w) + " x " + std::to_string(h) + " pixels at " +
                                   std::to_string(dpi) + " dpi is larger than the printer takes (at most " +
                                   std::to_string(limit.width) + " x " + std::to_string(limit.height) + ")");
        r.frameWidth = w;
        r.frameHeight = h;
    } else {
        // The frame is the printable area, which is not the physical sheet that the tests for page
        // images use.
        const PaperPixels p = PrintablePaperPixels(r.paper.code, dpi);
        r.frameWidth = p.width;
        r.frameHeight = p.height;
        // A page image kept at its size must fit the sheet.
        if (!first.document && first.pixelWidth != 0 && s.fit == FitMode::Auto) {
            // Compared with the whole sheet, not the frame, so a raster that covers the full sheet
            // is accepted. The other fit modes skip this test.
            const PaperPixels sheet = PhysicalPaperPixels(r.paper.code, dpi);
            if (first.pixelWidth > sheet.width || first.pixelHeight > sheet.height)
                return Fail(error, "a page of " + std::to_string(first.pixelWidth) + " x " +
                                       std::to_string(first.pixelHeight) + " pixels does not fit " + r.paper.name + " (" +
                                       std::to_string(sheet.width) + " x " + std::to_string(sheet.height) + " at " +
                                       std::to_string(dpi) + " dpi); use --fit to scale it");
        }
    }
    *job = std::move(r);
    return true;
}

// Needs a job from ResolveJob, with its paper, frame and resolution settled. The block is built in
// a local and moved to *out only when every field was accepted.
bool BuildPInfo(const ResolvedJob& job, std::vector<uint8_t>* out, std::string* error) {
    const JobSettings& s = job.settings;
    std::vector<uint8_t> pinfo = DefaultPInfo();
    bool ok = true;
    // After the first failure the later calls do nothing, so *error keeps the first reason and the
    // calls below need no checks of their own.
    auto set = [&](const char* name, uint64_t v) { ok = ok && SetField(pinfo, name, v, error); };
    if (job.paper.code == kCustomPaperCode) {
        const uint32_t div = s.resolution == 1200 ? 2 : 1;  // the frame holds the custom size doubled at 1200 dpi
        set("ulCustomWidth", job.frameWidth / div);
        set("ulCustomHeight", job.frameHeight / div);
    }
    // Duplex field: 0 the printer's default, 1 long edge, 2 short edge, 3 one-sided.
    const uint32_t duplex = s.duplex == Duplex::LongEdge ? 1 : s.duplex == Duplex::ShortEdge ? 2 : s.duplex == Duplex::None ? 3 : 0;
    // Density field: 1 light, 2 dark, anything else normal (the printer knows three levels).
    const uint32_t density = s.density == 0 ? 0 : s.density <= 2 ? 1 : s.density == 3 ? 0 : 2;
    set("ulResolution", s.resolution);
    set("ulPaperSize", static_cast<uint64_t>(job.paper.code));
    set("ulCopies", s.copies);
    set("ulDuplexMode", duplex);
    set("ulPagesPerSheet", s.nup);
    set("ulNupOrder", s.nupOrder);
    set("ulOrientation", s.landscape ? 1 : 0);
    set("ulRotate180", s.rotate180 ? 1 : 0);
    set("ulPoster", s.poster);
    set("ulPosterOverlap", s.posterOverlap);
    set("ulBooklet", s.booklet ? 1 : 0);
    set("ulReverseOrder", s.reverse);
    set("ulBorder", s.border ? 1 : 0);
    // Written only when it is on; otherwise the value of the default block stays.
    if (s.tonerSave) set("ulTonerSave", 1);
    // Settings 1 and 2 write 1, 4 and 5 write 2; 3 and an unset density leave the default block's
    // value.
    if (density != 0) set("ulDensity", density);
    if (!s.documentName.empty()) {
        const PInfoField* f = FindPInfoField("wszDocName");
        if (!SetPInfoText(pinfo, *f, s.documentName.substr(0, 200))) ok = Fail(error, "document name too long");
    }
    // Fields given by name come after the options and so replace what those wrote. ulFlags is set
    // after them, so a field given by name cannot change it.
    for (const auto& [name, value] : s.fields) ok = ok && SetNamedField(pinfo, name, value, error);
    set("ulFlags", kPInfoStartDoc);
    if (!ok) return false;
    *out = std::move(pinfo);
    return true;
}
