// pelk4 decode STREAM [--pbm PREFIX] [--png PREFIX] [--dump]: reads a printer
// stream and writes every printed page as PREFIX-001.pbm (or .png), ...;
// --dump lists the stream a line per record. Pages are written as they are
// completed; a failed write ends the decoding (exit status 1).
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "tools/decode/stream_decode.h"
#include "tools/host/page_writers.h"
#include "tools/host/command.h"
#include "tools/host/output_file.h"

namespace {

struct DecodeArgs {
    std::string stream;
    std::string pbm;
    std::string png;
    bool dump = false;
};

std::string PageFile(const std::string& prefix, size_t n, const char* ext) {
    char num[32];
    std::snprintf(num, sizeof num, "-%03zu.", n);
    return prefix + num + ext;
}

// The most of a stream read: larger than the stream of any job a printer
// takes, and within what the machine can hold.
constexpr size_t kMaxStreamBytes = size_t(1) << 30;

int Decode(const DecodeArgs& a) {
    // '-' reads standard input, so that a job can be previewed as it prints.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadInputFile(a.stream, kMaxStreamBytes, &bytes, &error)) {
        std::cerr << "pelk4 decode: " << error << "\n";
        return kExitBadInput;
    }
    // Each page is written when it is complete and then dropped, so the
    // memory taken is that of the stream and one page.
    OutputFile listing;
    if (a.dump && !listing.Open("-", &error)) {
        std::cerr << "pelk4 decode: " << error << "\n";
        return kExitRefused;
    }
    StreamDecodeSinks sinks;
    size_t written = 0;
    sinks.page = [&a, &written](DecodedPage& p) {
        ++written;
        if (!a.pbm.empty()) WritePbmFile(PageFile(a.pbm, written, "pbm"), p.width, p.height, p.bits);
        if (!a.png.empty()) WritePngFile(PageFile(a.png, written, "png"), p.width, p.height, p.bits);
    };
    if (a.dump) sinks.line = [&listing](const std::string& line) { listing.Write(line + "\n"); };
    StreamDecodeStatus r;
    try {
        r = DecodePrinterStream(bytes, sinks);
    } catch (const std::runtime_error& e) {
        std::cerr << "pelk4 decode: " << e.what() << "\n";
        return kExitRefused;
    }
    if (a.dump && !listing.Commit(&error)) {
        std::cerr << "pelk4 decode: " << error << "\n";
        return kExitRefused;
    }
    if (!r.ok) {
        std::cerr << "pelk4 decode: " << a.stream << ": byte " << r.offset << ": " << r.error << "\n";
        return kExitBadInput;
    }
    if (!a.dump)
        std::cerr << "pelk4 decode: " << a.stream << ": " << r.pages << " page" << (r.pages == 1 ? "" : "s")
                  << "\n";
    return kExitOk;
}

void Setup(CLI::App& app, int& status) {
    auto args = std::make_shared<DecodeArgs>();
    CLI::App* cmd = app.add_subcommand("decode", "Read a printer stream back into page images");
    cmd->add_option("STREAM", args->stream, "printer stream written by the renderer ('-' = standard input)")->required();
    cmd->add_option("--pbm", args->pbm, "write the pages as PREFIX-001.pbm, ...");
    cmd->add_option("--png", args->png, "write the pages as PREFIX-001.png, ...");
    cmd->add_flag("--dump", args->dump, "list the stream's structure, a line per record");
    cmd->callback([args, &status]() { status = Decode(*args); });
}

CommandRegistrar registrar(Setup);

}  // namespace
