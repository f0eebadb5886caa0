// OLDGDI (language BRISK): $PJL lines frame the job and every page; between
// "$PJL BITMAP START" and "$PJL PRINT" the page's bands follow, each with a
// 12-byte big-endian header (length + 8, band index, code, 0, rows, width)
// and rows in ink polarity.
#include <sstream>
#include <vector>

#include "tools/decode/stream_reader.h"

namespace {

// Walks the job from the shared cursor, telling text from binary by whether the next bytes are
// "$PJL", and stops at the end of input or at a UEL. Resolution and copies gathered in OldGdiPage
// take effect when a PAGE line begins the page, so they must come before it. BITMAP START then
// lets bands through to PlaceBand until PRINT ends the page. Lines out of this order are reported
// with their stream offset.
bool OldGdiBandCode(uint8_t code) { return code == 4 || code == 6 || code == 16; }

// One object serves the whole job: resolution and copies carry over to later pages until another
// line sets them, while PRINT clears inBitmap.
struct OldGdiPage {
    uint32_t resolution = 600;
    uint32_t copies = 1;
    bool inBitmap = false;
};

// The index found here goes to PrintableArea, so the order must match its table: "A4" is 5, which
// gives 4760 x 6814 at 600 dpi. Slot 0 is never compared, which keeps 0 free to mean no match.
uint32_t PaperCodeOfWord(const std::string& word) {
    static const char* const kWords[] = {"",   "LETTER", "LEGAL", "EXECUTIVE", "FOLIO", "A4",
                                         "JISB5", "A5",  "A6",    "COM10",     "MONARCH", "DL",
                                         "C5",  "C6",    "B5"};
    for (uint32_t code = 1; code < sizeof kWords / sizeof kWords[0]; ++code)
        if (word == kWords[code]) return code;
    return 0;
}

uint32_t Number(const std::string& text, size_t at) {
    // Nine digits give at most 999999999, so stoul cannot overflow and the cast to 32 bits loses
    // nothing.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        FailAt(at, "\"" + text + "\" is not a number");
    return static_cast<uint32_t>(std::stoul(text));
}

// "$PJL NAME = VALUE" gives VALUE.
std::string SettingValue(const std::string& line, size_t at) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) FailAt(at, "expected NAME = VALUE in \"" + line + "\"");
    size_t b = line.find_first_not_of(' ', eq + 1);
    size_t e = line.find_last_not_of(' ');
    // With nothing but blanks behind the equals sign the result is empty, which Number then
    // rejects.
    return b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
}

void PageLine(DecodeContext& ctx, OldGdiPage& page, const std::string& line, size_t at) {
    std::istringstream words(line.substr(10));  // after "$PJL PAGE "
    std::string word;
    words >> word;
    uint32_t code = PaperCodeOfWord(word);
    PaperArea area;
    if (word == "CUSTOM") {
        std::string w, h;
        words >> w >> h;
        area = {Number(w, at), Number(h, at)};
        // Custom sizes are doubled at 1200 dpi, so 4900 x 6400 becomes 9800 x 12800; at other
        // resolutions they are used as given.
        if (page.resolution == 1200) area = {2 * area.width, 2 * area.height};
    } else if (code != 0) {
        area = PrintableArea(code, page.resolution);
    } else {
        FailAt(at, "unknown paper \"" + word + "\"");
    }
    std::string feed;
    words >> feed;
    if (feed != "AUTO" && feed != "MANUAL") FailAt(at, "unknown paper feed \"" + feed + "\"");
    if (ctx.page.Open()) FailAt(at, "an OLDGDI page starts inside a page");
    ctx.page.Begin("OLDGDI", page.resolution, page.copies, area.width, area.height);
}

void Band(DecodeContext& ctx, size_t at) {
    StreamCursor& cur = ctx.cur;
    const uint32_t total = cur.BE32();
    const uint32_t index = cur.BE16();
    const uint8_t code = cur.U8();
    const uint8_t zero = cur.U8();
    const uint32_t rows = cur.BE16();
    const uint32_t width = cur.BE16();
    // Must precede the uses of total - 8, which would wrap below zero. The length counts the 8
    // header bytes after itself, so 1008 means 1000 bytes of data.
    if (total < 8) FailAt(at, "OLDGDI band length " + std::to_string(total));
    if (zero != 0) FailAt(at + 7, "OLDGDI band header byte 7 is " + Hex(zero));
    if (!OldGdiBandCode(code)) FailAt(at + 6, "band code " + std::to_string(code) + " is not an OLDGDI code");
    if (width == 0 || width % 8 != 0) FailAt(at + 10, "OLDGDI band width " + std::to_string(width));
    if (rows == 0) FailAt(at + 8, "OLDGDI band of no rows");
    const size_t dataAt = cur.Pos();
    auto data = cur.Take(total - 8, "OLDGDI band data");
    ctx.List(at, "OLDGDI band " + std::to_string(index) + ": " + std::to_string(width) + " x " +
                     std::to_string(rows) + ", code " + std::to_string(code) + ", " +
                     std::to_string(total - 8) + " bytes");
    PlaceBand(ctx, at, code, data, dataAt, index, rows, width, false);
}

}  // namespace

void DecodeOldGdiRecords(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    OldGdiPage page;
    while (!cur.AtEnd() && !cur.StartsWith(kUEL)) {
        const size_t at = cur.Pos();
        if (!cur.StartsWith("$PJL")) {
            // A band starts with its length, so it would need one of 0x24504A4C, about 609
            // million, to be taken for a $PJL line.
            if (!page.inBitmap) FailAt(at, "expected a $PJL line, found byte " + Hex(cur.Peek()));
            Band(ctx, at);
            continue;
        }
        std::string line = cur.Line("a $PJL line");
        // The comparison adds 1 when a blank follows "$PJL", so the listing does not show that
        // blank twice.
        ctx.List(at, "$PJL " + line.substr(4 + (line.size() > 4 && line[4] == ' ')));
        if (line.rfind("$PJL RESOLUTION", 0) == 0) {
            page.resolution = Number(SettingValue(line, at), at);
        } else if (line.rfind("$PJL COPIES", 0) == 0) {
            page.copies = Number(SettingValue(line, at), at);
        } else if (line.rfind("$PJL PAGE ", 0) == 0) {
            PageLine(ctx, page, line, at);
        } else if (line == "$PJL BITMAP START") {
            if (!ctx.page.Open()) FailAt(at, "BITMAP START without a page");
            page.inBitmap = true;
        } else if (line.rfind("$PJL PRINT", 0) == 0) {
            if (!ctx.page.Open() || !page.inBitmap) FailAt(at, "PRINT without a page bitmap");
            page.inBitmap = false;
            ctx.EndPage();
        } else if (line == "$PJL JOB START" || line == "$PJL EOJ" || line == "$PJL SYNC" ||
                   line == "$PJL GARBAGE" || line.rfind("$PJL RELEASE", 0) == 0) {
            if (ctx.page.Open()) FailAt(at, "\"" + line + "\" inside a page");
        } else {
            FailAt(at, "unknown $PJL line \"" + line + "\"");
        }
    }
}
