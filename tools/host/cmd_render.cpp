// pelk4 render JOB -o OUT: replays a spool file through an edition of the
// renderer (tools/host/render_job.h), reading it as a stream: each record is
// replayed as it is read, so a job of any length takes the memory of one
// record. A regular file has its framing checked first (headers only, the
// payloads passed over), so a malformed file is refused before anything is
// replayed. Standard input ('-') or a pipe cannot be read twice: it is
// replayed as it comes, and a fault stops the replay there and aborts the job.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/host/command.h"
#include "tools/host/output_file.h"
#include "tools/host/render_job.h"
#include "tools/host/spoolfile.h"

namespace {

struct RenderArgs : RenderOptions {
    std::string job;
};

int Render(const RenderArgs& a) {
    std::ifstream file;
    std::istream* in = &std::cin;
    uint64_t size = SpoolReader::kUnknownSize;
    if (a.job != "-") {
        const std::string refusal = RefuseDirectoryInput(a.job);
        if (!refusal.empty()) {
            std::cerr << "pelk4 render: " << refusal << "\n";
            return kExitBadInput;
        }
        file.open(a.job, std::ios::binary);
        if (!file) {
            std::cerr << "pelk4 render: " << a.job << ": cannot open " << a.job << "\n";
            return kExitBadInput;
        }
        in = &file;
        std::error_code error;
        if (std::filesystem::is_regular_file(a.job, error)) size = std::filesystem::file_size(a.job, error);
        if (error) size = SpoolReader::kUnknownSize;
    }
    std::unique_ptr<SpoolReader> reader;
    try {
        if (size != SpoolReader::kUnknownSize) {
            SpoolReader check(*in, size);
            while (check.Skip()) {
            }
            in->clear();
            in->seekg(0);
        }
        reader = std::make_unique<SpoolReader>(*in, size);
    } catch (const SpoolFormatError& e) {
        std::cerr << "pelk4 render: " << a.job << ": " << e.what() << "\n";
        return kExitBadInput;
    }
    if (in->bad()) {
        std::cerr << "pelk4 render: cannot read " << a.job << "\n";
        return kExitBadInput;
    }
    return RenderJob(RecordsOf(*reader), a);
}

void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<RenderArgs>();
    a->command = "pelk4 render";
    CLI::App* cmd = app.add_subcommand("render", "replay a spool file through the renderer");
    cmd->add_option("JOB", a->job, "spool file ('-' = standard input)")->required();
    cmd->add_option("-o,--output", a->output, "printer stream to write ('-' = standard output)")
        ->required();
    cmd->add_option("--edition", a->edition, "edition to load")
        ->check(CLI::IsMember({"spooler", "framebuffer"}));
    auto* emu = cmd->add_option("--emulation", a->emulation, "emulation code 0..5")
                    ->check(CLI::Range(0, 5));
    auto* rows = cmd->add_option("--pcl-rows", a->pclRows, "PCL5e rows: designed (default) or compact")
                     ->check(CLI::IsMember({"designed", "compact"}));
    cmd->add_option("--settings", a->settings, "settings INI file of the utility module")
        ->excludes(emu)
        ->excludes(rows);
    cmd->add_option("--printer", a->printer, "printer name (default pelk4)");
    cmd->add_option("--trace", a->trace, "list every call and spooler call ('-' = standard error)");
    cmd->callback([a, &status] {
        a->jobName = a->job;
        status = Render(*a);
    });
}

const CommandRegistrar registrar(Setup);

}  // namespace
