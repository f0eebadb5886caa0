// The stream decoder's reader, page canvas and PJL level: job-language lines
// between universal exits, and the switch into the page language they name.
#include "tools/decode/stream_decode.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "tools/decode/stream_reader.h"

// Turns a printer stream into finished 1-bit pages by reading it once from front to back.
// DecodePrinterStream wraps the stream and the sinks in a DecodeContext, and DecodeJobLanguage
// loops over it: it takes universal exits and PJL lines itself and gives the shared cursor to a
// page language's decoder once an ENTER LANGUAGE line has named it. Pages grow in PageCanvas,
// where Begin comes first, then PutRow, then Finish by way of EndPage. FailAt throws what is wrong
// with the stream, and DecodePrinterStream turns it into a status, so pages handed over earlier
// stay delivered.
void FailAt(size_t offset, std::string message) { throw StreamDecodeError{offset, std::move(message)}; }

std::string Hex(uint32_t value, int digits) {
    // `digits` is a least width, not a limit: 0x1234 with two digits still prints as 0x1234.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

uint8_t StreamCursor::Peek(size_t k) const {
    if (k >= Left()) FailAt(data_.size(), "the stream ends in the middle of a record");
    return data_[pos_ + k];
}

bool StreamCursor::StartsWith(std::string_view text) const {
    return Left() >= text.size() && std::memcmp(data_.data() + pos_, text.data(), text.size()) == 0;
}

std::span<const uint8_t> StreamCursor::Take(size_t n, const char* what) {
    // pos_ never passes the end of the data, so Left() cannot wrap and even a huge length field is
    // refused here. A failed Take leaves the position alone; a good one returns a view into the
    // stream, not a copy.
    if (n > Left())
        FailAt(pos_, std::string("the stream ends inside ") + what + " (" + std::to_string(n) + " bytes wanted, " +
                         std::to_string(Left()) + " left)");
    std::span<const uint8_t> s = data_.subspan(pos_, n);
    pos_ += n;
    return s;
}

uint8_t StreamCursor::U8() { return Take(1, "a record")[0]; }
uint16_t StreamCursor::BE16() {
    // Both bytes come from one Take, so a number cut short is blamed on its first byte.
    auto b = Take(2, "a number");
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
uint32_t StreamCursor::BE32() {
    auto b = Take(4, "a number");
    // Each byte is widened before the shift, because a promoted int shifted by 24 could run into
    // the sign bit.
    return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
uint16_t StreamCursor::LE16() {
    auto b = Take(2, "a number");
    return static_cast<uint16_t>(b[1] << 8 | b[0]);
}
uint32_t StreamCursor::LE32() {
    auto b = Take(4, "a number");
    return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

std::string StreamCursor::Line(const char* what) {
    size_t start = pos_;
    size_t end = start;
    while (end < data_.size() && data_[end] != '\n') ++end;
    if (end >= data_.size()) FailAt(start, std::string(what) + " without a line end");
    // Without end > start, an empty line would look at the byte before it, which belongs to the
    // previous line or lies outside the data.
    size_t stop = end > start && data_[end - 1] == '\r' ? end - 1 : end;
    std::string line(reinterpret_cast<const char*>(data_.data()) + start, stop - start);
    pos_ = end + 1;
    return line;
}

// Pages of this size or more are refused: no paper of any printer is that
// large, and the decoder must not be made to allocate without bound.
static constexpr uint64_t kMaxPageSide = 1u << 17;
// At the full side of 131072 pixels a row takes 16384 bytes, which leaves room for 16384 rows.
static constexpr uint64_t kMaxPageBytes = uint64_t{1} << 28;

void PageCanvas::Begin(const char* language, uint32_t resolution, uint32_t copies, uint32_t width,
                       uint32_t height) {
    open_ = true;
    page_ = DecodedPage{};
    page_.language = language;
    page_.resolution = resolution;
    page_.copies = copies;
    // The paper's size is only where the page starts from: kept within the
    // limits, what the page draws is checked as it arrives.
    page_.width = static_cast<uint32_t>(std::min<uint64_t>(width, kMaxPageSide));
    page_.height = static_cast<uint32_t>(std::min<uint64_t>(height, kMaxPageSide));
    const uint64_t rowBytes = (page_.width + 7) / 8;
    // A width of 0 makes the product 0, so the division is never reached with rowBytes 0.
    if (rowBytes * page_.height > kMaxPageBytes) page_.height = static_cast<uint32_t>(kMaxPageBytes / rowBytes);
    rows_.clear();
    maxRowBytes_ = 0;
}


void PageCanvas::PutRow(size_t at, uint64_t y, uint64_t x, const uint8_t* row, size_t bytes, bool bReplace) {
    if (y >= kMaxPageSide || x + 8 * static_cast<uint64_t>(bytes) > kMaxPageSide)
        FailAt(at, "a page larger than " + std::to_string(kMaxPageSide) + " pixels a side");
    const size_t first = static_cast<size_t>(x / 8);
    maxRowBytes_ = std::max<uint64_t>(maxRowBytes_, first + bytes);
    // Rows are stored ragged but counted as a rectangle, before anything is resized. On a narrow
    // paper, a row 4096 bytes wide followed by one at y = 100000 counts as 100001 x 4096 bytes and
    // is refused.
    if (std::max<uint64_t>(y + 1, rows_.size()) * std::max<uint64_t>(maxRowBytes_, (page_.width + 7) / 8) > kMaxPageBytes)
        FailAt(at, "a page of more than " + std::to_string(kMaxPageBytes) + " bytes");
    if (y >= rows_.size()) rows_.resize(y + 1);
    std::vector<uint8_t>& r = rows_[y];
    if (r.size() < first + bytes) r.resize(first + bytes, 0);
    for (size_t i = 0; i < bytes; ++i) r[first + i] = bReplace ? row[i] : static_cast<uint8_t>(r[first + i] | row[i]);
}

// Works in two passes: the first finds the final width from the ink, the second copies the rows
// into one block. Width and height must both be settled before RowBytes() is used for the layout.
DecodedPage PageCanvas::Finish() {
    open_ = false;
    uint64_t width = page_.width;
    for (const auto& r : rows_) {
        // Trailing white bytes of a row do not widen the page.
        size_t used = r.size();
        while (used > 0 && r[used - 1] == 0) --used;
        if (8 * used > width) width = 8 * used;
    }
    page_.width = static_cast<uint32_t>(width);
    if (rows_.size() > page_.height) page_.height = static_cast<uint32_t>(rows_.size());
    const size_t rowBytes = page_.RowBytes();
    page_.bits.assign(rowBytes * page_.height, 0);
    for (size_t y = 0; y < rows_.size(); ++y) {
        // A stored row may be longer than the image's row, but the first pass widened the page to
        // the last inked byte, so the bytes cut here are zero.
        size_t n = rows_[y].size() < rowBytes ? rows_[y].size() : rowBytes;
        if (n != 0) std::memcpy(page_.bits.data() + y * rowBytes, rows_[y].data(), n);
    }
    if (page_.width % 8 != 0 && rowBytes > 0) {
        // For a width of 13 the shift gives 0x7F8, cut to 0xF8, which keeps the five leftmost
        // pixels of the last byte.
        const uint8_t mask = static_cast<uint8_t>(0xFF00 >> (page_.width % 8));
        for (size_t y = 0; y < page_.height; ++y) page_.bits[y * rowBytes + rowBytes - 1] &= mask;
    }
    rows_.clear();
    return std::move(page_);
}

void DecodeContext::List(size_t offset, const std::string& line) {
    if (sinks.line) sinks.line(std::to_string(offset) + ": " + line);
}

// The page is a local that outlives the sink call, so a sink may move its contents out. It is
// counted even when there is no page sink.
void DecodeContext::EndPage() {
    DecodedPage finished = page.Finish();
    ++pages;
    if (sinks.page) sinks.page(finished);
}

namespace {

enum class Language { Pjl, Tzpl, Pcl5, PclXl, OldGdi };

// "@PJL ENTER LANGUAGE = NAME" in any spacing.
bool EnterLanguage(const std::string& line, Language& language) {
    std::string compact;
    for (char c : line)
        if (c != ' ' && c != '\t') compact += c;
    const std::string prefix = "@PJLENTERLANGUAGE=";
    if (compact.compare(0, prefix.size(), prefix) != 0) return false;
    // The whole rest of the line must match, in this case, so PCLXL is not taken for PCL. On
    // false, `language` is left as it was.
    std::string name = compact.substr(prefix.size());
    if (name == "TZPL")
        language = Language::Tzpl;
    else if (name == "PCL")
        language = Language::Pcl5;
    else if (name == "PCLXL")
        language = Language::PclXl;
    else if (name == "BRISK")
        language = Language::OldGdi;
    else
        return false;
    return true;
}

void DecodeJobLanguage(DecodeContext& ctx) {
    StreamCursor& cur = ctx.cur;
    Language language = Language::Pjl;
    while (!cur.AtEnd()) {
        const size_t at = cur.Pos();
        // Tested before the switch so that an exit works in every language; the decoders leave it
        // unread for this loop to take.
        if (cur.StartsWith(kUEL)) {
            cur.Skip(kUEL.size(), "the universal exit");
            ctx.List(at, "UEL universal exit");
            language = Language::Pjl;
            continue;
        }
        switch (language) {
            case Language::Pjl: {
                uint8_t b = cur.Peek();
                if (b == '\r' || b == '\n') {
                    cur.Skip(1, "a line end");
                    continue;
                }
                if (!cur.StartsWith("@PJL")) FailAt(at, "expected a PJL command, found byte " + Hex(b));
                std::string line = cur.Line("a PJL command");
                ctx.List(at, "PJL " + line);
                // A PJL line with ENTER anywhere in it has to be a complete ENTER LANGUAGE line
                // with a known name. The new language takes effect on the loop's next round.
                if (line.find("ENTER") != std::string::npos && !EnterLanguage(line, language))
                    FailAt(at, "unknown page language in \"" + line + "\"");
                break;
            }
            case Language::Tzpl:
                DecodeTzplRecords(ctx);
                break;
            case Language::Pcl5:
                DecodePcl5Commands(ctx);
                break;
            case Language::PclXl:
                DecodePclXlStream(ctx);
                break;
            case Language::OldGdi:
                DecodeOldGdiRecords(ctx);
                break;
        }
    }
    if (ctx.page.Open()) FailAt(cur.Pos(), "the stream ends inside a page");
}

}  // namespace

StreamDecodeStatus DecodePrinterStream(std::span<const uint8_t> stream, const StreamDecodeSinks& sinks) {
    StreamDecodeStatus status;
    DecodeContext ctx(stream, sinks);
    try {
        DecodeJobLanguage(ctx);
    } catch (const StreamDecodeError& e) {
        status.ok = false;
        status.error = e.message;
        status.offset = e.offset;
    }
    status.pages = ctx.pages;
    return status;
}

StreamDecodeResult DecodePrinterStream(std::span<const uint8_t> stream, bool bDump) {
    StreamDecodeResult result;
    StreamDecodeSinks sinks;
    // Moving is allowed because EndPage does not touch the page after the sink returns.
    sinks.page = [&result](DecodedPage& page) { result.pages.push_back(std::move(page)); };
    if (bDump) sinks.line = [&result](const std::string& line) { result.dump.push_back(line); };
    const StreamDecodeStatus status = DecodePrinterStream(stream, sinks);
    result.ok = status.ok;
    result.error = status.error;
    result.offset = status.offset;
    return result;
}
