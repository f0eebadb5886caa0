// The printer application's system: created by the `server` sub-command from
// its -o options (server-name, server-port, listen-hostname,
// spool-directory, state-file, log-file, log-level), with the drivers, the
// PDF filter and the saved printers of the state file.
#pragma once

#include <pappl/pappl.h>

// What the sub-command needs of the system: the server listens, the other
// sub-commands that make a system (drivers) only read it.
struct SystemRole {
    bool server = false;
};

// `data` is the SystemRole handed to papplMainloop.
pappl_system_t* CreateSystem(int numOptions, cups_option_t* options, void* data);
