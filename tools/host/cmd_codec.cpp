// pelk4 codec encode|decode METHOD --rows R --row-bytes B IN OUT
//
// Runs one band code on a raw band (R rows of B bytes, 1 = set bit, most
// significant bit leftmost) or decodes one code's stream back into the band.
// IN or OUT "-" is standard input or output.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/band_codes.h"
#include "codec/drle.h"
#include "tools/decode/band_decode.h"
#include "tools/host/command.h"
#include "tools/host/output_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CodecArgs {
    std::string direction, method, in, out;
    unsigned rows = 0, rowBytes = 0;
    // Read by the fbb encoder only, as noTranspose is by the lzw77 encoder only; decoding uses
    // neither.
    int search = 5;
    bool noTranspose = false;
};

// A refusal: one line on standard error and this exit status.
struct CodecError : std::runtime_error {
    // Becomes the command's exit status in SetupCodec's callback: kExitBadInput for arguments and
    // input, kExitRefused when a coder gives up or the output cannot be written.
    int status;
    CodecError(int s, const std::string& text) : std::runtime_error(text), status(s) {}
};

// At most `limit` bytes: an input that is larger cannot be a band or a
// band's code, and is refused before it is read further.
Bytes ReadInput(const std::string& path, size_t limit) {
    Bytes bytes;
    std::string error;
    if (!ReadInputFile(path, limit, &bytes, &error)) throw CodecError(kExitBadInput, error);
    return bytes;
}

void WriteOutput(const std::string& path, const Bytes& data) {
    std::string error;
    if (!WriteOutputFile(path, data.data(), data.size(), &error)) throw CodecError(kExitRefused, error);
}

// Relies on RunCodec's checks: rows and row bytes lie in 1 .. 65535, so the 16-bit casts lose
// nothing, and the band has exactly rows * rowBytes bytes. The method name is known to be valid,
// which is why the last branch can take lzw77 without a test.
Bytes Encode(const CodecArgs& a, const Bytes& band) {
    const auto rows = static_cast<uint16_t>(a.rows), rowBytes = static_cast<uint16_t>(a.rowBytes);
    // The output starts at the coders' bound and is cut to the returned length at the end; work is
    // sized only by the two methods that need scratch space.
    Bytes out(BandCodeBound(rows, rowBytes)), work;
    int32_t length = -1;
    if (a.method == "rowrle") {
        length = FrameTiffComp(out, band.data(), rows, rowBytes, 0);
    } else if (a.method == "runmap" || a.method == "runmap-inverted") {
        // Both run map methods share one coder and differ only in the kRunInvert flag. The decoder
        // must be told the same choice, so the method name used for encoding is needed again for
        // decoding.
        length = bmp2run(out, band.data(), rows, rowBytes, a.method == "runmap" ? 0 : kRunInvert);
        if (length < 0)
            throw CodecError(kExitRefused, a.method + " gives the band up: its run map would not be smaller than the band");
    } else if (a.method == "dict") {
        length = comp_sldc(out, band.data(), rows, rowBytes);
        if (length < 0) throw CodecError(kExitRefused, "dict: cannot allocate the column buffer");
    } else if (a.method == "drle") {
        // The code never reaches the band's size less 18 bytes.
        out.assign(std::max<size_t>(band.size(), 4), 0);
        length = CompDRLE(band.data(), out.data(), static_cast<uint32_t>(band.size()), rowBytes);
        if (length < 0)
            throw CodecError(kExitRefused, "drle gives the band up: its code would not be smaller than the band");
    } else if (a.method == "fbb") {
        work.resize(XORFBBWorkSize(rows, rowBytes));
        FBBSTATE fbb{};  // one band alone: a search 0 searches too
        // The two XOR coders take rowBytes before rows, the reverse of the other band coders. Both
        // are 16-bit values, so the compiler would not notice a swap.
        length = XORFBB_BMP_Data_En(out, band.data(), rowBytes, rows, work, fbb, a.search);
    } else {
        work.resize(XORLZW77WorkSize(rows, rowBytes));
        length = XORLZW77_BMP_Data_En(out, band.data(), rowBytes, rows, work, a.noTranspose ? 0 : 1);
    }
    out.resize(static_cast<size_t>(length));
    return out;
}

// The band's shape comes from the command line, and the result always has that full size. A failed
// decode throws with the byte offset in the stream, so a partly filled band is never returned.
Bytes Decode(const CodecArgs& a, const Bytes& stream) {
    const BandShape shape{a.rows, a.rowBytes};
    Bytes band(shape.Bytes());
    BandDecodeResult r;
    if (a.method == "rowrle")
        r = DecodeRowRunLength(stream, shape, band);
    else if (a.method == "runmap" || a.method == "runmap-inverted")
        r = DecodeRunMap(stream, shape, band, a.method == "runmap-inverted");
    else if (a.method == "dict")
        r = DecodeWordDictionary(stream, shape, band);
    else if (a.method == "fbb")
        r = DecodeFbb(stream, shape, band);
    else if (a.method == "drle")
        r = DecodeDrle(stream, shape, band);
    else
        r = DecodeLzw77(stream, shape, band);
    if (!r.ok) throw CodecError(kExitBadInput, a.in + ": " + r.error + " (at byte " + std::to_string(r.offset) + ")");
    return band;
}

// All arguments are checked before any input is read, so a mistyped method or size does not
// consume standard input.
void RunCodec(const CodecArgs& a) {
    static const char* const kMethods[] = {"rowrle", "runmap", "runmap-inverted", "dict", "fbb", "lzw77", "drle"};
    if (a.direction != "encode" && a.direction != "decode")
        throw CodecError(kExitBadInput, "the first argument is encode or decode, not '" + a.direction + "'");
    bool known = false;
    // The list must agree with the branches in Encode and Decode: a name added here alone would
    // silently run as lzw77.
    for (const char* m : kMethods) known |= a.method == m;
    if (!known)
        throw CodecError(kExitBadInput, "unknown method '" + a.method +
                                            "' (rowrle, runmap, runmap-inverted, dict, fbb, lzw77, drle)");
    if (a.rows < 1 || a.rows > 65535 || a.rowBytes < 1 || a.rowBytes > 65535)
        throw CodecError(kExitBadInput, "--rows and --row-bytes must lie between 1 and 65535");
    // Both factors may be valid while their product is not: 65535 rows of 65535 bytes is over 4
    // GB. The band limit therefore needs its own test, ahead of the buffers sized from it.
    const size_t bandBytes = size_t{a.rows} * a.rowBytes;
    if (bandBytes > kBandCodeMaxBytes)
        throw CodecError(kExitBadInput, "a band of " + std::to_string(bandBytes) + " bytes is larger than " +
                                            std::to_string(kBandCodeMaxBytes));
    // A band's code is never much larger than the band (the coders' bound,
    // and a margin for a decoder that is given a little more).
    const size_t limit = a.direction == "encode"
                             ? bandBytes
                             : BandCodeBound(static_cast<uint16_t>(a.rows), static_cast<uint16_t>(a.rowBytes)) +
                                   (size_t(1) << 16);
    // For encoding the limit is the exact band size, so ReadInput refuses a longer file and the
    // comparison below catches a shorter one. 100 rows of 10 bytes must be 1000 bytes. A stream to
    // decode has no such fixed length.
    const Bytes input = ReadInput(a.in, limit);
    if (a.direction == "encode") {
        if (input.size() != bandBytes)
            throw CodecError(kExitBadInput, a.in + " holds " + std::to_string(input.size()) + " bytes; a band of " +
                                                std::to_string(a.rows) + " rows of " + std::to_string(a.rowBytes) +
                                                " bytes is " + std::to_string(bandBytes));
        // The coder finishes before WriteOutput is called, so a band that is given up leaves the
        // output untouched.
        WriteOutput(a.out, Encode(a, input));
    } else {
        WriteOutput(a.out, Decode(a, input));
    }
}

void SetupCodec(CLI::App& app, int& status) {
    // Static because the parser fills these fields and runs the callback after this function has
    // returned. For the same reason the status that the callback refers to must outlive the parse.
    static CodecArgs args;
    CLI::App* sub = app.add_subcommand("codec", "Run one band code on a raw band, or decode its stream");
    sub->add_option("direction", args.direction, "encode or decode")->required();
    sub->add_option("method", args.method, "rowrle, runmap, runmap-inverted, dict, fbb, lzw77, drle")->required();
    sub->add_option("in", args.in, "input file (- for standard input)")->required();
    sub->add_option("out", args.out, "output file (- for standard output)")->required();
    sub->add_option("--rows", args.rows, "rows of the band")->required();
    sub->add_option("--row-bytes", args.rowBytes, "bytes of each row")->required();
    sub->add_option("--search", args.search, "fbb: offset search setting (0 reuses the list; default 5)");
    sub->add_flag("--no-transpose", args.noTranspose, "lzw77: code the band in row order");
    sub->callback([&status] {
        try {
            RunCodec(args);
            status = kExitOk;
        } catch (const CodecError& e) {
            std::fprintf(stderr, "pelk4 codec: %s\n", e.what());
            status = e.status;
        }
    });
}

// Constructing this object hands SetupCodec over during static initialisation, so nothing in the
// file calls it directly.
CommandRegistrar registrar(SetupCodec);

}  // namespace
