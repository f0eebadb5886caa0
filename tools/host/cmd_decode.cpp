// pelk4 decode STREAM [--pbm PREFIX] [--png PREFIX] [--dump]: reads a printer
// stream and writes every printed page as PREFIX-001.pbm (or .png), ...;
// --dump lists the stream a line per record.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <stdexcept>

#include "tools/decode/stream_decode.h"
#include "tools/host/page_writers.h"
#include "tools/host/command.h"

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

int Decode(const DecodeArgs& a) {
    // '-' reads standard input, so that a job can be previewed as it prints.
    std::ifstream file;
    if (a.stream != "-") {
        file.open(a.stream, std::ios::binary);
        if (!file) {
            std::cerr << "pelk4 decode: " << a.stream << ": cannot open the file\n";
            return kExitBadInput;
        }
    }
    std::istream& in = a.stream == "-" ? std::cin : file;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StreamDecodeResult r = DecodePrinterStream(bytes, a.dump);
    for (const std::string& line : r.dump) std::cout << line << "\n";
    try {
        for (size_t i = 0; i < r.pages.size(); ++i) {
            const DecodedPage& p = r.pages[i];
            if (!a.pbm.empty()) WritePbmFile(PageFile(a.pbm, i + 1, "pbm"), p.width, p.height, p.bits);
            if (!a.png.empty()) WritePngFile(PageFile(a.png, i + 1, "png"), p.width, p.height, p.bits);
        }
    } catch (const std::exception& e) {
        std::cerr << "pelk4 decode: " << e.what() << "\n";
        return kExitBadInput;
    }
    if (!r.ok) {
        std::cerr << "pelk4 decode: " << a.stream << ": byte " << r.offset << ": " << r.error << "\n";
        return kExitBadInput;
    }
    if (!a.dump)
        std::cerr << "pelk4 decode: " << a.stream << ": " << r.pages.size() << " page" << (r.pages.size() == 1 ? "" : "s")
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
