// TZPL records: page start (0x00, 17 bytes), band (0x0C, 11-byte header and
// its data), page end (0x01, 3 bytes) and end of job (0x09). Numbers are
// big-endian; band rows are inverted (1 = white) and of a fixed width.
#include <algorithm>

#include "tools/decode/stream_reader.h"
#include "tools/decode/vector_printer.h"

namespace {

// Covers two groups that Band treats differently: the codes listed here go to PlaceBand as page
// raster, those of VectorPrinter become bitmaps for its rectangles.
bool TzplBandCode(uint8_t code) {
    return code == 13 || code == 14 || code == 15 || code == 17 || code == 18 || VectorPrinter::IsBandCode(code);
}

struct TzplPage {
    uint32_t resolution = 0;
    uint32_t lastBand = 0;  // full index of the last band, for the 8-bit index
    bool anyBand = false;
};

// Opens the page and the vector printer's page together. The printer is passed in rather than made
// here because its definitions outlive a page.
void PageStart(DecodeContext& ctx, TzplPage& page, VectorPrinter& vector, size_t at) {
    if (ctx.page.Open()) FailAt(at, "a TZPL page starts inside a page");
    auto r = ctx.cur.Take(17, "a TZPL page-start record");
    // The code is in hundreds of dpi: 6 gives 600. Limiting it to 300, 600 and 1200 keeps the
    // division by 300 below exact.
    const uint32_t resolution = r[1] * 100u;
    if (resolution != 300 && resolution != 600 && resolution != 1200)
        FailAt(at + 1, "TZPL page resolution code " + std::to_string(r[1]));
    const uint32_t copies = uint32_t{r[2]} << 8 | r[3];
    const uint32_t paper = r[4];
    const uint32_t customWidth = uint32_t{r[5]} << 8 | r[6];
    const uint32_t customHeight = uint32_t{r[7]} << 8 | r[8];
    PaperArea area;
    if (paper == 21) {  // custom size, sent in 300-dpi units
        // At 600 dpi the factor is 2, so a custom width of 1000 becomes 2000 pixels.
        area = {customWidth * (resolution / 300), customHeight * (resolution / 300)};
    } else {
        area = PrintableArea(PaperCodeOfMediaValue(paper), resolution);
    }
    ctx.List(at, "TZPL page start: " + std::to_string(resolution) + " dpi, " + std::to_string(copies) +
                     " copies, paper " + std::to_string(paper) + ", custom " + std::to_string(customWidth) +
                     " x " + std::to_string(customHeight) + ", source " + std::to_string(r[9]) +
                     ", binding " + std::to_string(r[11]) + ", side " + std::to_string(r[12]));
    ctx.page.Begin("TZPL", resolution, copies, area.width, area.height);
    // Restarts the band numbering, so the first band of the new page is not measured against the
    // last one of the page before.
    page = TzplPage{resolution};
    // The printer's page is as wide as the rows of its raster bands.
    const uint32_t rasterWidth = resolution == 300 ? 2464 : resolution == 600 ? 4960 : 9920;
    // The larger width is used, so neither the paper's area nor a full raster row is cut: a
    // 300-dpi page is at least 2464 pixels wide here.
    vector.BeginPage(std::max(area.width, rasterWidth), area.height);
}

// Reads a band's header and data as one record, then hands them on by code. The data is taken
// before the split, so both ways leave the cursor at the next record.
void Band(DecodeContext& ctx, TzplPage& page, VectorPrinter& vector, size_t at) {
    if (!ctx.page.Open()) FailAt(at, "a TZPL band outside a page");
    auto h = ctx.cur.Take(11, "a TZPL band header");
    const uint32_t index8 = h[1];
    const uint32_t width = uint32_t{h[2]} << 8 | h[3];
    const uint32_t rows = uint32_t{h[4]} << 8 | h[5];
    const uint8_t code = h[6];
    const uint32_t length = uint32_t{h[7]} << 24 | uint32_t{h[8]} << 16 | uint32_t{h[9]} << 8 | h[10];
    // Rows are made of whole bytes, so a width that is not a multiple of 8 is refused.
    if (width == 0 || width % 8 != 0) FailAt(at + 2, "TZPL band width " + std::to_string(width));
    if (rows == 0) FailAt(at + 4, "TZPL band of no rows");
    if (!TzplBandCode(code)) FailAt(at + 6, "band code " + std::to_string(code) + " is not a TZPL code");
    const size_t dataAt = ctx.cur.Pos();
    auto data = ctx.cur.Take(length, "TZPL band data");
    if (VectorPrinter::IsBandCode(code)) {
        // A bitmap band of a vector page: the source of the next rectangle.
        ctx.List(at, "TZPL bitmap band " + std::to_string(index8) + ": " + std::to_string(width) + " x " +
                         std::to_string(rows) + ", code " + std::to_string(code) + ", " + std::to_string(length) +
                         " bytes");
        vector.Band(ctx, at, code, data, dataAt, rows, width);
        // Returns before the index is worked out, so bitmap bands do not disturb the numbering of
        // the raster bands.
        return;
    }
    // The index field keeps the low 8 bits; bands come in increasing order.
    uint32_t index = (page.lastBand & ~0xFFu) | index8;
    // After band 255 an index byte of 0 first gives 0, which is not above 255, and so becomes 256.
    // The anyBand test lets a page's first band be 0 although lastBand is also 0; a repeated index
    // byte counts as 256 further on.
    if (page.anyBand && index <= page.lastBand) index += 256;
    page.lastBand = index;
    page.anyBand = true;
    ctx.List(at, "TZPL band " + std::to_string(index) + ": " + std::to_string(width) + " x " +
                     std::to_string(rows) + ", code " + std::to_string(code) + ", " + std::to_string(length) +
                     " bytes");
    PlaceBand(ctx, at, code, data, dataAt, index, rows, width, true);  // TZPL rows are inverted
}

}  // namespace

// Reads records until the universal exit or the end of the stream. The code is only peeked at,
// because each handler takes its record whole, code byte included.
void DecodeTzplRecords(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    TzplPage page;
    VectorPrinter vector;  // definitions live for the job
    while (!cur.AtEnd() && !cur.StartsWith(kUEL)) {
        const size_t at = cur.Pos();
        const uint8_t code = cur.Peek();
        // Vector commands are recognised before the record codes, so a code claimed by IsCommand
        // never reaches the switch.
        if (VectorPrinter::IsCommand(code)) {
            if (!ctx.page.Open()) FailAt(at, "vector command " + Hex(code) + " outside a page");
            vector.Command(ctx);
            continue;
        }
        switch (code) {
            case 0x00:
                PageStart(ctx, page, vector, at);
                break;
            case 0x0C:
                Band(ctx, page, vector, at);
                break;
            case 0x01: {
                if (!ctx.page.Open()) FailAt(at, "a TZPL page end outside a page");
                auto r = cur.Take(3, "a TZPL page-end record");
                const uint32_t copies = uint32_t{r[1]} << 8 | r[2];
                ctx.List(at, "TZPL page end: " + std::to_string(copies) + " copies");
                // The count in the page-end record replaces the one given at page start, and must
                // be set while the page is still open.
                ctx.page.SetCopies(copies);
                // The vector page ends first, while the page it belongs to is still open in the
                // context.
                vector.EndPage(ctx);
                ctx.EndPage();
                break;
            }
            case 0x09:
                if (ctx.page.Open()) FailAt(at, "TZPL end of job inside a page");
                cur.Skip(1, "the end-of-job record");
                ctx.List(at, "TZPL end of job");
                // Only the universal exit or the end of the stream may follow, so the loop ends
                // after this record and a second job cannot trail it.
                if (!cur.AtEnd() && !cur.StartsWith(kUEL))
                    FailAt(cur.Pos(), "TZPL end of job not followed by the universal exit");
                break;
            default:
                FailAt(at, "unknown TZPL record " + Hex(code));
        }
    }
}
