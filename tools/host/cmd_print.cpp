// pelk4 print PAGE... -o OUT: builds a job whose pages are the given images
// and renders it as `pelk4 render` does. 1-bit pages (PBM, also gzip'd) are
// drawn as DL_Bitmap records of their inked strips; grey pages (PGM, PNG) as
// 8-bit image records that the renderer halftones. A full physical page
// image is centred on its paper, so that the paper's printable area, centred
// on the page too, lands in the frame (docs/print.md).
#include <algorithm>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "core/chunk.h"
#include "core/paper.h"
#include "printjob/pinfo_fields.h"
#include "tools/host/bitmap_page.h"
#include "tools/host/command.h"
#include "tools/host/grey_page.h"
#include "tools/host/render_job.h"
#include "tools/host/spoolfile.h"

namespace {

struct PrintArgs : RenderOptions {
    std::vector<std::string> pages;
    std::string job;  // also keep the spool file
    int resolution = 600;
    int paper = 0;    // 0: the smallest paper that holds the first page
    std::string custom;  // WIDTHxHEIGHT of paper code 15, in frame pixels
    int copies = 1, duplex = 0, nup = 1, reverse = 0, poster = 0, posterOverlap = 0;
    std::string orientation = "portrait";
    bool rotate180 = false, booklet = false, border = false;
    std::vector<std::string> set;  // FIELD=VALUE
};

constexpr uint32_t kPInfoStartDoc = 4;
constexpr uint32_t kPInfoStartPage = 0x8000;
constexpr size_t kPInfoBytes = 3356;

struct PhysicalSize {
    const char* name;
    uint32_t width, height;  // pixels at 600 dpi
};

// Physical sizes of paper codes 1 to 14 at 600 dpi.
const PhysicalSize kPaper[15] = {
    {"", 0, 0},          {"Letter", 5100, 6600}, {"Legal", 5100, 8400}, {"Executive", 4350, 6300},
    {"Folio", 5100, 7800}, {"A4", 4960, 7016},   {"JIS B5", 4299, 6071}, {"A5", 3496, 4960},
    {"A6", 2480, 3496},  {"COM10", 2475, 5700},  {"Monarch", 2325, 4500}, {"DL", 2598, 5197},
    {"C5", 3827, 5409},  {"C6", 2693, 3827},     {"B5", 4157, 5906},
};

uint32_t AtDpi(uint32_t v600, int dpi) { return static_cast<uint32_t>(uint64_t{v600} * dpi / 600); }

// A page image of either kind.
struct PageImage {
    std::string path;
    bool grey = false;
    BitmapPage bitmap;
    GreyPage greyPage;
    uint32_t Width() const { return grey ? greyPage.width : bitmap.width; }
    uint32_t Height() const { return grey ? greyPage.height : bitmap.height; }
};

PageImage LoadPage(const std::string& path) {
    PageImage p;
    p.path = path;
    if (IsGreyPageFile(path)) {
        p.grey = true;
        p.greyPage = ReadGreyPage(path);
    } else if (IsBitmapPageFile(path)) {
        p.bitmap = ReadBitmapPage(path);
    } else {
        throw std::runtime_error(path + ": not a PBM, PGM or PNG page");
    }
    return p;
}

// The paper that holds the page: the smallest whose physical size does.
int ChoosePaper(const PageImage& p, int dpi) {
    int best = 0;
    uint64_t bestArea = 0;
    for (int code = 1; code <= 14; ++code) {
        uint32_t w = AtDpi(kPaper[code].width, dpi), h = AtDpi(kPaper[code].height, dpi);
        if (p.Width() > w || p.Height() > h) continue;
        uint64_t area = uint64_t{w} * h;
        if (best == 0 || area < bestArea) {
            best = code;
            bestArea = area;
        }
    }
    if (best == 0)
        throw std::runtime_error(p.path + ": a page of " + std::to_string(p.Width()) + " x " + std::to_string(p.Height()) +
                                 " pixels at " + std::to_string(dpi) + " dpi fits no paper (the largest is Legal, " +
                                 std::to_string(AtDpi(5100, dpi)) + " x " + std::to_string(AtDpi(8400, dpi)) +
                                 "); use --paper 15 for a custom size");
    return best;
}

// The frame's size for the job: the printable area of the paper, or the
// custom size.
struct FrameArea {
    uint32_t width, height;
};

// Records of one page: the window of the image that lands in the frame,
// enlarged for a poster.
std::vector<std::vector<uint8_t>> PageRecords(const PageImage& p, FrameArea frame, uint32_t scale) {
    const int64_t left = (int64_t{p.Width()} - frame.width) / 2;
    const int64_t top = (int64_t{p.Height()} - frame.height) / 2;
    if (!p.grey) return BitmapPageRecords(p.bitmap, left, top, frame.width, frame.height, scale, kMaxChunkBytes);
    if (scale != 1) throw std::runtime_error(p.path + ": grey pages cannot be printed as posters");
    // The grey window, white outside the image.
    GreyPage window;
    window.width = std::min<uint32_t>(frame.width, p.greyPage.width);
    window.height = std::min<uint32_t>(frame.height, p.greyPage.height);
    window.pixels.assign(size_t{window.width} * window.height, 255);
    const int64_t x0 = std::max<int64_t>(0, left), y0 = std::max<int64_t>(0, top);
    for (uint32_t y = 0; y < window.height; ++y)
        for (uint32_t x = 0; x < window.width; ++x) {
            int64_t sx = x0 + x, sy = y0 + y;
            if (sx < p.greyPage.width && sy < p.greyPage.height)
                window.pixels[size_t{y} * window.width + x] = p.greyPage.pixels[size_t(sy) * p.greyPage.width + size_t(sx)];
        }
    const int16_t dx = static_cast<int16_t>(std::max<int64_t>(0, -left));
    const int16_t dy = static_cast<int16_t>(std::max<int64_t>(0, -top));
    return GreyPageRecords(window, dx, dy, kMaxChunkBytes);
}

void SetField(std::vector<uint8_t>& pinfo, const std::string& name, uint64_t value) {
    const PInfoField* f = FindPInfoField(name);
    if (f == nullptr) throw std::runtime_error("no print-information field " + name);
    if (f->type == PInfoFieldType::Text) throw std::runtime_error(name + " is a text field");
    if (!SetPInfoNumber(pinfo, *f, value)) throw std::runtime_error(name + ": " + std::to_string(value) + " does not fit");
}

std::vector<uint8_t> BuildJob(const PrintArgs& a, const std::vector<PageImage>& pages) {
    if (a.resolution != 300 && a.resolution != 600 && a.resolution != 1200)
        throw std::runtime_error("resolution " + std::to_string(a.resolution) + ": use 300, 600 or 1200");
    const int paper = a.paper != 0 ? a.paper : ChoosePaper(pages.front(), a.resolution);
    if (paper < 1 || paper > 15) throw std::runtime_error("paper code " + std::to_string(paper) + ": use 1 to 15");
    FrameArea frame{};
    std::vector<uint8_t> pinfo = DefaultPInfo();
    if (paper == 15) {
        if (!a.custom.empty()) {
            unsigned w = 0, h = 0;
            char x = 0;
            if (std::sscanf(a.custom.c_str(), "%u%c%u", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w == 0 || h == 0)
                throw std::runtime_error("--custom " + a.custom + ": use WIDTHxHEIGHT");
            frame = {w, h};
        } else {
            frame = {pages.front().Width(), pages.front().Height()};
        }
        // The frame holds the custom size doubled at 1200 dpi.
        const uint32_t div = a.resolution == 1200 ? 2 : 1;
        if (frame.width % div || frame.height % div)
            throw std::runtime_error("a custom page at 1200 dpi needs an even width and height");
        SetField(pinfo, "ulCustomWidth", frame.width / div);
        SetField(pinfo, "ulCustomHeight", frame.height / div);
    } else {
        frame = {AtDpi(PaperTable[paper].ulWidth, a.resolution), AtDpi(PaperTable[paper].ulHeight, a.resolution)};
        for (const PageImage& p : pages) {
            uint32_t w = AtDpi(kPaper[paper].width, a.resolution), h = AtDpi(kPaper[paper].height, a.resolution);
            if (p.Width() > w || p.Height() > h)
                throw std::runtime_error(p.path + ": a page of " + std::to_string(p.Width()) + " x " +
                                         std::to_string(p.Height()) + " pixels does not fit " + kPaper[paper].name +
                                         " (" + std::to_string(w) + " x " + std::to_string(h) + " at " +
                                         std::to_string(a.resolution) + " dpi)");
        }
    }
    SetField(pinfo, "ulResolution", static_cast<uint64_t>(a.resolution));
    SetField(pinfo, "ulPaperSize", static_cast<uint64_t>(paper));
    SetField(pinfo, "ulCopies", static_cast<uint64_t>(a.copies));
    SetField(pinfo, "ulDuplexMode", static_cast<uint64_t>(a.duplex));
    SetField(pinfo, "ulPagesPerSheet", static_cast<uint64_t>(a.nup));
    SetField(pinfo, "ulOrientation", a.orientation == "landscape" ? 1 : 0);
    SetField(pinfo, "ulRotate180", a.rotate180 ? 1 : 0);
    SetField(pinfo, "ulPoster", static_cast<uint64_t>(a.poster));
    SetField(pinfo, "ulPosterOverlap", static_cast<uint64_t>(a.posterOverlap));
    SetField(pinfo, "ulBooklet", a.booklet ? 1 : 0);
    SetField(pinfo, "ulReverseOrder", static_cast<uint64_t>(a.reverse));
    SetField(pinfo, "ulBorder", a.border ? 1 : 0);
    for (const std::string& s : a.set) {
        size_t eq = s.find('=');
        if (eq == std::string::npos) throw std::runtime_error("--set " + s + ": use FIELD=VALUE");
        const PInfoField* f = FindPInfoField(s.substr(0, eq));
        if (f != nullptr && f->type == PInfoFieldType::Text) {
            if (!SetPInfoText(pinfo, *f, s.substr(eq + 1))) throw std::runtime_error("--set " + s + ": too long");
            continue;
        }
        size_t used = 0;
        uint64_t v = 0;
        try {
            v = std::stoull(s.substr(eq + 1), &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != s.size() - eq - 1) throw std::runtime_error("--set " + s + ": not a number");
        SetField(pinfo, s.substr(0, eq), v);
    }
    // A poster enlarges the page over n x n sheets: the page is drawn enlarged.
    const uint32_t posterTiles = a.poster > 100 ? static_cast<uint32_t>((a.poster + 99) / 100) : static_cast<uint32_t>(a.poster);
    const uint32_t scale = posterTiles == 0 ? 1 : posterTiles;

    SpoolWriter w;
    w.AddValue(SpoolKind::StartDoc, 1);
    SetField(pinfo, "ulFlags", kPInfoStartDoc);
    w.Add(SpoolKind::Write, pinfo);
    for (const PageImage& p : pages) {
        w.Add(SpoolKind::StartPage);
        SetField(pinfo, "ulFlags", kPInfoStartPage);
        w.Add(SpoolKind::Write, pinfo);
        for (std::vector<uint8_t> chunk : PageRecords(p, frame, scale)) {
            // A chunk of a print information block's size would be taken for one.
            if (chunk.size() + 4 == kPInfoBytes) chunk.push_back(0x00);  // a one-byte record that draws nothing
            w.AddData(0, chunk);
        }
        w.Add(SpoolKind::EndPage);
    }
    w.Add(SpoolKind::EndDoc);
    w.Add(SpoolKind::Close);
    return w.Bytes();
}

int Print(const PrintArgs& a) {
    std::vector<uint8_t> job;
    try {
        std::vector<PageImage> pages;
        for (const std::string& path : a.pages) pages.push_back(LoadPage(path));
        job = BuildJob(a, pages);
        if (!a.job.empty()) WriteWholeFile(a.job, job);
    } catch (const std::exception& e) {
        std::cerr << "pelk4 print: " << e.what() << "\n";
        return kExitBadInput;
    }
    std::vector<SpoolRecord> records = ParseSpoolFile(job);
    return RenderJob(records, a);
}

void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<PrintArgs>();
    a->command = "pelk4 print";
    a->jobName = "print";
    CLI::App* cmd = app.add_subcommand("print", "print page images (PBM, PGM, PNG) through the renderer");
    cmd->add_option("PAGE", a->pages, "page images, one page each")->required();
    cmd->add_option("-o,--output", a->output, "printer stream to write ('-' = standard output)")->required();
    cmd->add_option("--emulation", a->emulation, "emulation code 0..5")->check(CLI::Range(0, 5));
    cmd->add_option("--resolution", a->resolution, "dots per inch: 300, 600 or 1200");
    cmd->add_option("--paper", a->paper, "paper code 1..15 (default: the smallest paper that holds the page)")
        ->check(CLI::Range(1, 15));
    cmd->add_option("--custom", a->custom, "custom page size WIDTHxHEIGHT in pixels (paper 15)");
    cmd->add_option("--copies", a->copies, "copies")->check(CLI::Range(1, 999));
    cmd->add_option("--duplex", a->duplex, "0 none, 1 long edge, 2 short edge, 3 one-sided")->check(CLI::Range(0, 3));
    cmd->add_option("--nup", a->nup, "pages per sheet: 1, 2, 4, 9, 16")->check(CLI::IsMember({1, 2, 4, 9, 16}));
    cmd->add_option("--orientation", a->orientation, "portrait or landscape")
        ->check(CLI::IsMember({"portrait", "landscape"}));
    cmd->add_flag("--rotate180", a->rotate180, "turn every page by 180 degrees");
    cmd->add_option("--poster", a->poster, "poster of n x n sheets (2..6)")->check(CLI::Range(0, 600));
    cmd->add_option("--poster-overlap", a->posterOverlap, "overlap of poster tiles in rows")->check(CLI::Range(0, 65535));
    cmd->add_flag("--booklet", a->booklet, "booklet printing");
    cmd->add_option("--reverse", a->reverse, "0 normal, 1 reverse, 2 odd sheets, 3 even sheets")->check(CLI::Range(0, 3));
    cmd->add_flag("--border", a->border, "page borders");
    cmd->add_option("--set", a->set, "any print-information field: FIELD=VALUE (repeatable)");
    cmd->add_option("--job", a->job, "also write the job as a spool file");
    cmd->add_option("--edition", a->edition, "edition to load")->check(CLI::IsMember({"spooler", "framebuffer"}));
    cmd->add_option("--settings", a->settings, "settings INI file of the utility module");
    cmd->add_option("--printer", a->printer, "printer name (default pelk4)");
    cmd->add_option("--trace", a->trace, "list every call ('-' = standard error)");
    cmd->callback([a, &status] { status = Print(*a); });
}

const CommandRegistrar registrar(Setup);

}  // namespace
