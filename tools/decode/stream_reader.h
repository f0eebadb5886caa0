// What the language decoders of the stream decoder share: a bounds-checked
// reader over the stream, the page being rebuilt, the listing, and the
// decoding of band data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/decode/stream_decode.h"

// Thrown inside the decoder; DecodePrinterStream turns it into its result.
struct StreamDecodeError {
    size_t offset;
    std::string message;
};
[[noreturn]] void FailAt(size_t offset, std::string message);

class StreamCursor {
public:
    explicit StreamCursor(std::span<const uint8_t> data) : data_(data) {}
    size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    size_t Left() const { return data_.size() - pos_; }
    // Byte k places ahead; fails at the end of the stream.
    uint8_t Peek(size_t k = 0) const;
    bool StartsWith(std::string_view text) const;
    uint8_t U8();
    uint16_t BE16();
    uint32_t BE32();
    uint16_t LE16();
    uint32_t LE32();
    // The next n bytes; `what` names them when the stream ends first.
    std::span<const uint8_t> Take(size_t n, const char* what);
    void Skip(size_t n, const char* what) { Take(n, what); }
    // A text line up to its line feed (a carriage return before it is
    // dropped); fails when no line feed follows.
    std::string Line(const char* what);

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// The universal exit that returns the printer to PJL.
inline constexpr std::string_view kUEL = "\x1B%-12345X";

// The page being rebuilt: rows of any width, grown as drawing arrives.
class PageCanvas {
public:
    bool Open() const { return open_; }
    void Begin(const char* language, uint32_t resolution, uint32_t copies, uint32_t width, uint32_t height);
    // Writes `bytes` bytes of pixels at row y from pixel x (a multiple of 8):
    // replacing what is there, or adding black only. `at` is the stream
    // offset blamed when the page would grow past any paper.
    void PutRow(size_t at, uint64_t y, uint64_t x, const uint8_t* row, size_t bytes, bool bReplace);
    void SetCopies(uint32_t copies) { page_.copies = copies; }
    uint32_t Resolution() const { return page_.resolution; }
    DecodedPage Finish();

private:
    bool open_ = false;
    DecodedPage page_;
    std::vector<std::vector<uint8_t>> rows_;
    uint64_t maxRowBytes_ = 0;
};

struct DecodeContext {
    DecodeContext(std::span<const uint8_t> stream, const StreamDecodeSinks& s) : cur(stream), sinks(s) {}
    StreamCursor cur;
    const StreamDecodeSinks& sinks;
    size_t pages = 0;
    PageCanvas page;

    void List(size_t offset, const std::string& line);
    // Hands the finished page over; it is not kept.
    void EndPage();
};

// The language decoders: each reads its records until a universal exit
// (left unread) or the end of the stream.
void DecodeTzplRecords(DecodeContext& ctx);
void DecodeOldGdiRecords(DecodeContext& ctx);
void DecodePcl5Commands(DecodeContext& ctx);
void DecodePclXlStream(DecodeContext& ctx);

// The largest band a band record may describe.
inline constexpr size_t kMaxBandBytes = size_t{1} << 26;

// Band data of a band record into `band` (rows x rowBytes), by band code;
// fails at the offending stream byte (dataOffset is the data's first byte).
void DecodeBandCode(uint8_t code, std::span<const uint8_t> data, size_t dataOffset, size_t rows,
                    size_t rowBytes, std::span<uint8_t> band);

// A band record's data decoded and written into the page as band `index`
// (rows index x rows on); inverted bands (1 = white) are turned to ink first.
void PlaceBand(DecodeContext& ctx, size_t at, uint8_t code, std::span<const uint8_t> data, size_t dataAt,
               uint64_t index, uint32_t rows, uint32_t width, bool bInverted);

// Printable area of a paper code (1 to 14) at a resolution; Letter for any
// other code.
struct PaperArea {
    uint32_t width;
    uint32_t height;
};
PaperArea PrintableArea(uint32_t paperCode, uint32_t resolution);
// Paper code of a TZPL paper byte or PCL XL MediaSize value; 0 if none.
uint32_t PaperCodeOfMediaValue(uint32_t value);

std::string Hex(uint32_t value, int digits = 2);
