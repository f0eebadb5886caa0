// Fuzz target: the input is a page of PCL5e raster rows (and rows without
// drawing); the PCL writer sends them under both row choices and the stream
// decoder must give every row back bit for bit.
//
// Input: byte 0 picks the row size (1 to 160 bytes), byte 1 the choice; then
// per row one control byte (0-3 new bytes, 4 a copy of the row before, 5 a
// blank row, 6 the row before with a few bytes changed, 7 rows skipped as a
// band without drawing) and the bytes it takes.
#include <cstring>
#include <string>
#include <vector>

#include "output/pcl_writer.h"
#include "tools/decode/stream_decode.h"

// The output channel is not part of this target: the writer is given a
// callback of its own.
uint32_t myWriteSwitch(const void*, uint32_t cbData) { return cbData; }

namespace {

std::string g_stream;
void Capture(uintptr_t, const void* p, uint32_t n) { g_stream.append(static_cast<const char*>(p), n); }

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

constexpr char kPageStart[] =
    "\x1B%-12345X@PJL ENTER LANGUAGE = PCL\r\n\x1B" "E\x1B&l2A\x1B&u600D\x1B*t600R\x1B&l0E\x1B*p0Y\x1B*r1A";
constexpr size_t kMaxRows = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t rowSize = 1 + data[0] % 160;
    const PclRowChoice choice = data[1] % 2 ? PclRowChoice::kCompact : PclRowChoice::kDesigned;
    size_t at = 2;
    auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

    g_stream.assign(kPageStart, sizeof kPageStart - 1);
    PCL_Comp_Initialize(Capture, 0);
    PCLRASTER raster;
    PCL_Raster_Begin(raster, rowSize, choice);
    std::vector<std::vector<uint8_t>> page;  // every row, skipped ones blank
    std::vector<uint8_t> row(rowSize, 0);
    while (at < size && page.size() < kMaxRows) {
        const uint8_t control = next() % 8;
        if (control == 7) {
            const uint32_t rows = 1 + next() % 8;
            PCL_Raster_SkipRows(raster, rows);
            for (uint32_t k = 0; k < rows; ++k) page.emplace_back(rowSize, 0);
            std::fill(row.begin(), row.end(), 0);
            continue;
        }
        if (control == 5) {
            std::fill(row.begin(), row.end(), 0);
        } else if (control == 6) {
            for (int k = next() % 4; k >= 0; --k) row[next() % rowSize] = next();
        } else if (control != 4) {
            for (uint8_t& b : row) b = control == 0 ? next() : control == 1 ? (next() & 0x81) : next() % 2 ? 0xFF : 0;
        }
        PCL_CompOneRow(raster, row.data());
        page.push_back(row);
    }
    PCL_Raster_End(raster);
    g_stream += "\x0C";
    PCL_Comp_ResetState();

    const auto* bytes = reinterpret_cast<const uint8_t*>(g_stream.data());
    StreamDecodeResult r = DecodePrinterStream(std::span<const uint8_t>(bytes, g_stream.size()), false);
    Check(r.ok && r.pages.size() == 1);
    const DecodedPage& p = r.pages[0];
    for (size_t y = 0; y < page.size(); ++y)
        for (uint32_t x = 0; x < rowSize * 8; ++x)
            Check(p.Pixel(x, static_cast<uint32_t>(y)) == ((page[y][x / 8] >> (7 - x % 8)) & 1));
    return 0;
}
