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
#include "tools/host/output_file.h"
#include "tools/host/replay.h"
#include "tools/host/replay_fb.h"

namespace {

// Where the printer stream goes, and the trace of every call.
struct Sink {
    // The renderer hands the stream over 4096 bytes at a time; the output
    // collects them and writes them in larger pieces (a write failure shows
    // at the write that empties its buffer, and at the end).
    OutputFile out;
    OutputFile traceFile;
    bool traceToStderr = false;

    void Trace(const std::string& line) {
        if (traceToStderr)
            std::fprintf(stderr, "%s\n", line.c_str());
        else if (traceFile.IsOpen())
            traceFile.Write(line + "\n");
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
        Of(c)->out.Flush();
        return Note(c, "sink EndDoc");
    }
    static void Close(void* c) { Note(c, "sink Close"); }
    static bool Write(void* c, const void* data, DWORD bytes) {
        Sink* s = Of(c);
        s->Trace("sink Write " + std::to_string(bytes));
        return s->out.Write(data, bytes);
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
    sink.traceToStderr = a.trace == "-";
    if ((!a.trace.empty() && !sink.traceToStderr && !sink.traceFile.Open(a.trace, &error)) ||
        !sink.out.Open(a.output, &error)) {
        std::cerr << a.command << ": " << error << "\n";
        FreeLibrary(lib);
        return kExitBadInput;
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
    // The stream written so far is kept when the job failed (it holds the
    // pages sent before the failure); an output that could not be written
    // is removed.
    bool written = true;
    for (OutputFile* f : {&sink.out, &sink.traceFile}) {
        if (f->IsOpen() && !f->Commit(&error)) {
            std::cerr << a.command << ": " << error << "\n";
            written = false;
        }
    }
    if (!written) return kExitRefused;
    return cut ? kExitBadInput : refused > 0 ? kExitRefused : kExitOk;
}

