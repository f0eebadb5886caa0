// Rendering a recorded job through an edition's exports.
#include "tools/host/render_job.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "entry/spooler.h"
#include "platform/platform.h"
#include "printjob/renderer_library.h"
#include "tools/host/command.h"
#include "tools/host/replay.h"
#include "tools/host/replay_fb.h"

namespace {

// Where the printer stream goes, and the trace of every call.
struct Sink {
    std::ostream* out = nullptr;
    std::ofstream file;
    // The renderer hands the stream over 4096 bytes at a time; they are
    // collected and written 256 KiB at a time, from a buffer that never
    // grows past that (a write failure shows at the write that empties the
    // buffer, and at the end).
    static constexpr size_t kCollect = size_t(256) << 10;
    std::vector<char> pending;
    FILE* trace = nullptr;
    bool failed = false;

    bool Flush() {
        if (!pending.empty()) out->write(pending.data(), static_cast<std::streamsize>(pending.size()));
        pending.clear();
        out->flush();
        if (!*out) failed = true;
        return !failed;
    }

    void Trace(const std::string& line) {
        if (trace != nullptr) std::fprintf(trace, "%s\n", line.c_str());
    }
    static Sink* Of(void* c) { return static_cast<Sink*>(c); }
    static bool Note(void* c, const char* line) {
        Of(c)->Trace(line);
        return true;
    }
    static bool StartDoc(void* c, const char*, const char*) { return Note(c, "sink StartDoc"); }
    static bool StartPage(void* c) { return Note(c, "sink StartPage"); }
    static bool EndPage(void* c) { return Note(c, "sink EndPage"); }
    static bool EndDoc(void* c) {
        Of(c)->Flush();
        return Note(c, "sink EndDoc");
    }
    static void Close(void* c) { Note(c, "sink Close"); }
    static bool Write(void* c, const void* data, DWORD bytes) {
        Sink* s = Of(c);
        s->Trace("sink Write " + std::to_string(bytes));
        const char* p = static_cast<const char*>(data);
        if (s->pending.size() + bytes > kCollect) s->Flush();
        if (bytes >= kCollect) {
            s->out->write(p, bytes);
            if (!*s->out) s->failed = true;
        } else {
            s->pending.reserve(kCollect);
            s->pending.insert(s->pending.end(), p, p + bytes);
        }
        return !s->failed;
    }
};

template <typename F>
bool Resolve(HMODULE lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(GetProcAddress(lib, name));
    return fn != nullptr;
}

bool ResolveFb(HMODULE lib, FbExports& x) {
    return Resolve(lib, "DrvFBStartDoc", x.StartDoc) &&
           Resolve(lib, "DrvFBStartPage", x.StartPage) &&
           Resolve(lib, "DrvFBWritePrinter", x.WritePrinter) &&
           Resolve(lib, "DrvFBEndPage", x.EndPage) && Resolve(lib, "DrvFBEndDoc", x.EndDoc) &&
           Resolve(lib, "DrvFBAbort", x.Abort) && Resolve(lib, "DrvFBUpdatePInfo", x.UpdatePInfo);
}

bool ResolveSpl(HMODULE lib, SplExports& x) {
    return Resolve(lib, "DrvSplStartDoc", x.StartDoc) &&
           Resolve(lib, "DrvSplWritePrinter", x.WritePrinter) &&
           Resolve(lib, "DrvSplStartPage", x.StartPage) &&
           Resolve(lib, "DrvSplEndPage", x.EndPage) && Resolve(lib, "DrvSplEndDoc", x.EndDoc) &&
           Resolve(lib, "DrvSplAbort", x.Abort) && Resolve(lib, "DrvSplClose", x.Close);
}

}  // namespace

int RenderJob(const SpoolRecordSource& next, const RenderOptions& a) {
    JobSettingsFile settings;
    std::string error;
    if (!settings.Prepare(a.edition, a.emulation, a.pclRows.empty() ? -1 : a.pclRows == "compact" ? 1 : 0, a.settings, &error)) {
        std::cerr << a.command << ": " << error << "\n";
        return kExitBadInput;
    }

    std::string libPath = RendererLibraryDir() + "/" + a.edition + "/libpelk4um.so";
    HMODULE lib = LoadLibraryA(libPath.c_str());
    const bool frameBuffer = a.edition == "framebuffer";
    SplExports x{};
    FbExports fx{};
    if (lib == nullptr || !(frameBuffer ? ResolveFb(lib, fx) : ResolveSpl(lib, x))) {
        std::cerr << a.command << ": cannot load the " << a.edition << " edition from " << libPath
                  << "\n";
        if (lib != nullptr) FreeLibrary(lib);
        return kExitBadInput;
    }

    Sink sink;
    std::unique_ptr<FILE, int (*)(FILE*)> traceFile(nullptr, std::fclose);
    if (a.trace == "-") {
        sink.trace = stderr;
    } else if (!a.trace.empty()) {
        traceFile.reset(std::fopen(a.trace.c_str(), "w"));
        sink.trace = traceFile.get();
        if (sink.trace == nullptr) {
            std::cerr << a.command << ": cannot create " << a.trace << "\n";
            FreeLibrary(lib);
            return kExitBadInput;
        }
    }
    if (a.output == "-") {
        sink.out = &std::cout;
    } else {
        sink.file.open(a.output, std::ios::binary | std::ios::trunc);
        if (!sink.file) {
            std::cerr << a.command << ": cannot create " << a.output << "\n";
            FreeLibrary(lib);
            return kExitBadInput;
        }
        sink.out = &sink.file;
    }

    PkPrinterSink ps{&sink, Sink::StartDoc, Sink::StartPage, Sink::Write,
                     Sink::EndPage, Sink::EndDoc, Sink::Close};
    std::string port = a.output == "-" ? "stdout" : a.output;
    HANDLE printer = nullptr;
    DOC_INFO_1A doc{const_cast<char*>(a.jobName.c_str()), nullptr, const_cast<char*>("RAW")};
    // The frame-buffer edition opens the printer and runs the document
    // itself; for the spooler edition the host plays the spooler's part.
    if (!PkRegisterPrinter(a.printer.c_str(), port.c_str(), &ps) ||
        (!frameBuffer && (!OpenPrinterA(a.printer.c_str(), &printer, nullptr) ||
                          StartDocPrinterA(printer, 1, &doc) == 0))) {
        std::cerr << a.command << ": cannot set up the printer " << a.printer << "\n";
        FreeLibrary(lib);
        return kExitBadInput;
    }
    const std::string prefix = a.command + ": " + a.jobName + ": ";
    const ReplayLine trace = [&sink](const std::string& line) { sink.Trace(line); };
    const ReplayLine report = [&prefix](const std::string& line) {
        std::cerr << prefix << line << "\n";
    };
    int refused = 0;
    bool cut = false;
    try {
        refused = frameBuffer ? ReplayFrameBuffer(next, fx, a.printer, port, trace, report)
                              : ReplaySpooler(next, x, printer, trace, report);
    } catch (const SpoolFormatError& e) {
        std::cerr << a.command << ": " << a.jobName << ": " << e.what()
                  << " (replayed up to there, the job aborted)\n";
        cut = true;
    }
    if (!frameBuffer) {
        // The renderer may have closed the printer after a failed write; then
        // these calls fail harmlessly.
        EndDocPrinter(printer);
        ClosePrinter(printer);
    }
    PkUnregisterPrinter(a.printer.c_str());
    FreeLibrary(lib);
    sink.Flush();
    if (sink.failed || !*sink.out) {
        std::cerr << a.command << ": cannot write " << a.output << "\n";
        return kExitBadInput;
    }
    return cut ? kExitBadInput : refused > 0 ? kExitRefused : kExitOk;
}

