// pelk4: the command-line host of the renderer. Plays the spooler for the
// renderer's editions, builds and decodes jobs and printer streams.
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "tools/host/command.h"

static std::vector<CommandSetup>& Registry() {
    static std::vector<CommandSetup> commands;
    return commands;
}

CommandRegistrar::CommandRegistrar(CommandSetup setup) { Registry().push_back(setup); }

const std::vector<CommandSetup>& RegisteredCommands() { return Registry(); }

namespace {

// "pelk4 NAME" of the subcommand that ran, for messages.
std::string CommandName(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) return "pelk4 " + sub->get_name();
    return "pelk4";
}

// Standard output holds what a command printed: what is still buffered is
// written and the descriptor closed, and a failure there is the command's
// failure (exit status 1), not a silent loss.
int CloseStandardOutput(const std::string& command, int status) {
    std::cout.flush();
    bool ok = std::cout.good() && std::fflush(stdout) == 0 && !std::ferror(stdout);
    // A standard output that was never open has nothing to lose.
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF) ok = false;
    if (ok) return status;
    std::fprintf(stderr, "%s: cannot write to standard output\n", command.c_str());
    return status == kExitOk ? kExitRefused : status;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"pelk4: print-time renderer of a host-based monochrome laser-printer driver"};
    app.require_subcommand(1);
    int status = kExitOk;
    for (CommandSetup setup : RegisteredCommands()) setup(app, status);
    // Whatever a command throws ends it with one line and exit status 2,
    // never with an abort.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int rc = app.exit(e);
        return rc == 0 ? kExitOk : kExitBadInput;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", CommandName(app).c_str());
        return kExitBadInput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", CommandName(app).c_str(), e.what());
        return kExitBadInput;
    } catch (...) {
        std::fprintf(stderr, "%s: an unexpected failure\n", CommandName(app).c_str());
        return kExitBadInput;
    }
    return CloseStandardOutput(CommandName(app), status);
}
