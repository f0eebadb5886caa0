// pelk4 compose SCRIPT -o JOB: builds a spool file from a job script.
#include <fstream>
#include <iostream>
#include <memory>

#include "tools/host/command.h"
#include "tools/host/jobscript.h"
#include "tools/host/spoolfile.h"

namespace {

struct ComposeArgs {
    std::string script;
    std::string output;
};

int Compose(const ComposeArgs& a) {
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
    try {
        if (a.output == "-")
            std::cout.write(reinterpret_cast<const char*>(job.data()),
                            static_cast<std::streamsize>(job.size()))
                .flush();
        else
            WriteWholeFile(a.output, job);
    } catch (const std::exception& e) {
        std::cerr << "pelk4 compose: " << e.what() << "\n";
        return kExitBadInput;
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
