// The host's subcommands register themselves: each command file defines one
// static CommandRegistrar whose setup function adds a CLI11 subcommand. The
// subcommand's callback stores the process exit status in `status`:
// 0 success, 1 a job that could not be done (refused by the renderer, out of
// order, cut short, or an output that could not be written), 2 bad usage or
// input (docs/host-io.md).
#pragma once

#include <CLI/CLI.hpp>

#include <vector>

using CommandSetup = void (*)(CLI::App& app, int& status);

struct CommandRegistrar {
    explicit CommandRegistrar(CommandSetup setup);
};

const std::vector<CommandSetup>& RegisteredCommands();

// Exit statuses of the host.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitBadInput = 2;
