// pelk4 render JOB -o OUT: plays the print spooler for an edition of the
// renderer. It loads lib/<edition>/libpelk4um.so (beside the platform
// library), registers a printer whose output goes to OUT, opens it and
// replays the spool file through the edition's exports.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "entry/spooler.h"
#include "platform/platform.h"
#include "tools/host/command.h"
#include "tools/host/replay.h"
#include "tools/host/spoolfile.h"

namespace {

struct RenderArgs {
    std::string job;
    std::string output;
    std::string edition = "spooler";
    int emulation = -1;
    std::string settings;
    std::string printer = "pelk4";
    std::string trace;
};

// Where the printer stream goes, and the trace of every call.
struct Sink {
    std::ostream* out = nullptr;
    std::ofstream file;
    FILE* trace = nullptr;
    bool failed = false;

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
        Of(c)->out->flush();
        return Note(c, "sink EndDoc");
    }
    static void Close(void* c) { Note(c, "sink Close"); }
    static bool Write(void* c, const void* data, DWORD bytes) {
        Sink* s = Of(c);
        s->Trace("sink Write " + std::to_string(bytes));
        s->out->write(static_cast<const char*>(data), bytes);
        if (!*s->out) s->failed = true;
        return !s->failed;
    }
};

std::string LibraryDir() {
    char path[4096];
    DWORD n = GetModuleFileNameA(PkModuleOfAddress(reinterpret_cast<const void*>(&GlobalAlloc)),
                                 path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    return std::filesystem::path(path).parent_path().string();
}

template <typename F>
bool Resolve(HMODULE lib, const char* name, F& fn) {
    fn = reinterpret_cast<F>(GetProcAddress(lib, name));
    return fn != nullptr;
}

bool ResolveSpl(HMODULE lib, SplExports& x) {
    return Resolve(lib, "DrvSplStartDoc", x.StartDoc) &&
           Resolve(lib, "DrvSplWritePrinter", x.WritePrinter) &&
           Resolve(lib, "DrvSplStartPage", x.StartPage) &&
           Resolve(lib, "DrvSplEndPage", x.EndPage) && Resolve(lib, "DrvSplEndDoc", x.EndDoc) &&
           Resolve(lib, "DrvSplAbort", x.Abort) && Resolve(lib, "DrvSplClose", x.Close);
}

// Points PELK4_SETTINGS at the settings to use; removes a temporary file.
struct Settings {
    std::string temp;
    ~Settings() {
        if (!temp.empty()) DeleteFileA(temp.c_str());
    }
    bool Prepare(const RenderArgs& a) {
        if (!a.settings.empty()) {
            if (GetFileAttributesA(a.settings.c_str()) == INVALID_FILE_ATTRIBUTES) {
                std::cerr << "pelk4 render: no settings file " << a.settings << "\n";
                return false;
            }
            setenv("PELK4_SETTINGS", a.settings.c_str(), 1);
        } else if (a.emulation >= 0) {
            char dir[MAX_PATH], name[MAX_PATH];
            if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "pk4", 0, name) == 0) {
                std::cerr << "pelk4 render: cannot create a temporary settings file\n";
                return false;
            }
            temp = name;
            std::ofstream ini(temp, std::ios::trunc);
            ini << "[Driver Data]\nEmulation=" << a.emulation << "\n";
            ini.close();
            if (!ini) {
                std::cerr << "pelk4 render: cannot write " << temp << "\n";
                return false;
            }
            setenv("PELK4_SETTINGS", temp.c_str(), 1);
        }
        return true;
    }
};

int Render(const RenderArgs& a) {
    if (a.edition == "framebuffer") {
        std::cerr << "pelk4 render: the frame-buffer edition cannot be rendered by this host "
                     "yet (use --edition spooler)\n";
        return kExitBadInput;
    }
    std::vector<SpoolRecord> records;
    try {
        records = ParseSpoolFile(ReadWholeFile(a.job));
    } catch (const std::exception& e) {
        std::cerr << "pelk4 render: " << a.job << ": " << e.what() << "\n";
        return kExitBadInput;
    }
    Settings settings;
    if (!settings.Prepare(a)) return kExitBadInput;

    std::string libPath = LibraryDir() + "/" + a.edition + "/libpelk4um.so";
    HMODULE lib = LoadLibraryA(libPath.c_str());
    SplExports x{};
    if (lib == nullptr || !ResolveSpl(lib, x)) {
        std::cerr << "pelk4 render: cannot load the " << a.edition << " edition from " << libPath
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
            std::cerr << "pelk4 render: cannot create " << a.trace << "\n";
            FreeLibrary(lib);
            return kExitBadInput;
        }
    }
    if (a.output == "-") {
        sink.out = &std::cout;
    } else {
        sink.file.open(a.output, std::ios::binary | std::ios::trunc);
        if (!sink.file) {
            std::cerr << "pelk4 render: cannot create " << a.output << "\n";
            FreeLibrary(lib);
            return kExitBadInput;
        }
        sink.out = &sink.file;
    }

    PkPrinterSink ps{&sink, Sink::StartDoc, Sink::StartPage, Sink::Write,
                     Sink::EndPage, Sink::EndDoc, Sink::Close};
    std::string port = a.output == "-" ? "stdout" : a.output;
    HANDLE printer = nullptr;
    DOC_INFO_1A doc{const_cast<char*>(a.job.c_str()), nullptr, const_cast<char*>("RAW")};
    if (!PkRegisterPrinter(a.printer.c_str(), port.c_str(), &ps) ||
        !OpenPrinterA(a.printer.c_str(), &printer, nullptr) ||
        StartDocPrinterA(printer, 1, &doc) == 0) {
        std::cerr << "pelk4 render: cannot set up the printer " << a.printer << "\n";
        FreeLibrary(lib);
        return kExitBadInput;
    }
    const std::string prefix = "pelk4 render: " + a.job + ": ";
    int refused = ReplaySpooler(
        records, x, printer, [&sink](const std::string& line) { sink.Trace(line); },
        [&prefix](const std::string& line) { std::cerr << prefix << line << "\n"; });
    // The renderer may have closed the printer after a failed write; then
    // these calls fail harmlessly.
    EndDocPrinter(printer);
    ClosePrinter(printer);
    PkUnregisterPrinter(a.printer.c_str());
    FreeLibrary(lib);
    sink.out->flush();
    if (sink.failed || !*sink.out) {
        std::cerr << "pelk4 render: cannot write " << a.output << "\n";
        return kExitBadInput;
    }
    return refused > 0 ? kExitRefused : kExitOk;
}

void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<RenderArgs>();
    CLI::App* cmd = app.add_subcommand("render", "replay a spool file through the renderer");
    cmd->add_option("JOB", a->job, "spool file")->required();
    cmd->add_option("-o,--output", a->output, "printer stream to write ('-' = standard output)")
        ->required();
    cmd->add_option("--edition", a->edition, "edition to load")
        ->check(CLI::IsMember({"spooler", "framebuffer"}));
    auto* emu = cmd->add_option("--emulation", a->emulation, "emulation code 0..5")
                    ->check(CLI::Range(0, 5));
    cmd->add_option("--settings", a->settings, "settings INI file of the utility module")
        ->excludes(emu);
    cmd->add_option("--printer", a->printer, "printer name (default pelk4)");
    cmd->add_option("--trace", a->trace, "list every call and spooler call ('-' = standard error)");
    cmd->callback([a, &status] { status = Render(*a); });
}

const CommandRegistrar registrar(Setup);

}  // namespace
