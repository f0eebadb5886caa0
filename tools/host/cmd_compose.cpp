// pelk4 compose SCRIPT -o JOB: builds a spool file from a job script.
#include <iostream>
#include <memory>
#include <sstream>

#include "tools/host/command.h"
#include "tools/host/jobscript.h"
#include "tools/host/output_file.h"
#include "tools/host/spoolfile.h"

namespace {

struct ComposeArgs {
    std::string script;
    std::string output;
};

// The largest script read: far more than any test job's, and a bound for
// an input that never ends (a device, a pipe fed for ever).
constexpr size_t kMaxScriptBytes = size_t(64) << 20;

int Compose(const ComposeArgs& a) {
    std::vector<uint8_t> text;
    std::string error;
    if (!ReadInputFile(a.script, kMaxScriptBytes, &text, &error)) {
        std::cerr << "pelk4 compose: " << error << "\n";
        return kExitBadInput;
    }
    std::istringstream in(std::string(text.begin(), text.end()));
    text = {};
    std::vector<uint8_t> job;
    try {
        job = CompileJobScript(in);
    } catch (const JobScriptError& e) {
        std::cerr << "pelk4 compose: " << a.script << ": " << e.what() << "\n";
        return kExitBadInput;
    }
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
