// The host's subcommands register themselves: each command file defines one
// static CommandRegistrar whose setup function adds a CLI11 subcommand. The
// subcommand's callback stores the process exit status in `status`:
// 0 success, 1 a job the renderer refused, 2 bad usage or input.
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
