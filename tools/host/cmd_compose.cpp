// pelk4 compose SCRIPT -o JOB: builds a spool file from a job script.
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/host/command.h"
#include "tools/host/jobscript.h"
#include "tools/host/output_file.h"
#include "tools/host/spoolfile.h"

namespace {

struct ComposeArgs {
    std::string script;
    std::string output;
};

int Compose(const ComposeArgs& a) {
    const std::string refusal = RefuseDirectoryInput(a.script);
    if (!refusal.empty()) {
        std::cerr << "pelk4 compose: " << refusal << "\n";
        return kExitBadInput;
    }
    std::ifstream in(a.script);
    if (!in) {
        std::cerr << "pelk4 compose: cannot open " << a.script << "\n";
        return kExitBadInput;
    }
    std::vector<uint8_t> job;
    try {
        job = CompileJobScript(in);
    } catch (const JobScriptError& e) {
        std::cerr << "pelk4 compose: " << a.script << ": " << e.what() << "\n";
        return kExitBadInput;
    }
    std::string error;
    OutputFile out;
    if (!out.Open(a.output, &error)) {
        std::cerr << "pelk4 compose: " << error << "\n";
        return kExitBadInput;
    }
    out.Write(job.data(), job.size());
    if (!out.Commit(&error)) {
        std::cerr << "pelk4 compose: " << error << "\n";
        return kExitRefused;
    }
    return kExitOk;
}

void Setup(CLI::App& app, int& status) {
    auto args = std::make_shared<ComposeArgs>();
    CLI::App* cmd = app.add_subcommand("compose", "build a spool file from a job script");
    cmd->add_option("SCRIPT", args->script, "job script (docs/job-script.md)")->required();
    cmd->add_option("-o,--output", args->output, "spool file to write ('-' = standard output)")
        ->required();
    cmd->callback([args, &status] { status = Compose(*args); });
}

const CommandRegistrar registrar(Setup);

}  // namespace
