// pelk4 render JOB -o OUT: replays a spool file through an edition of the
// renderer (tools/host/render_job.h).
#include <iostream>
#include <memory>

#include "tools/host/command.h"
#include "tools/host/render_job.h"
#include "tools/host/spoolfile.h"

namespace {

struct RenderArgs : RenderOptions {
    std::string job;
};

int Render(const RenderArgs& a) {
    std::vector<SpoolRecord> records;
    try {
        records = ParseSpoolFile(ReadWholeFile(a.job));
    } catch (const std::exception& e) {
        std::cerr << "pelk4 render: " << a.job << ": " << e.what() << "\n";
        return kExitBadInput;
    }
    return RenderJob(records, a);
}

void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<RenderArgs>();
    a->command = "pelk4 render";
    CLI::App* cmd = app.add_subcommand("render", "replay a spool file through the renderer");
    cmd->add_option("JOB", a->job, "spool file")->required();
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
