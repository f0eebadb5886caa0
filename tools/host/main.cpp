// pelk4: the command-line host of the renderer. Plays the spooler for the
// renderer's editions, builds and decodes jobs and printer streams.
#include <cstdio>

#include "tools/host/command.h"

static std::vector<CommandSetup>& Registry() {
    static std::vector<CommandSetup> commands;
    return commands;
}

CommandRegistrar::CommandRegistrar(CommandSetup setup) { Registry().push_back(setup); }

const std::vector<CommandSetup>& RegisteredCommands() { return Registry(); }

int main(int argc, char** argv) {
    CLI::App app{"pelk4: print-time renderer of a host-based monochrome laser-printer driver"};
    app.require_subcommand(1);
    int status = kExitOk;
    for (CommandSetup setup : RegisteredCommands()) setup(app, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitBadInput;
    }
    return status;
}
