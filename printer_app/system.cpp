// The system callback (printer_app/system.h).
#include "printer_app/system.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "printer_app/driver.h"
#include "printer_app/pdf_filter.h"
#include "printer_app/strings.h"

namespace {

constexpr const char* kName = "pelk4 Printer Application";
constexpr int kDefaultPort = 8631;

const char* Option(const char* name, int n, cups_option_t* o) { return cupsGetOption(name, n, o); }

// Where the printers are kept between runs: the state-file option, else
// /var/lib/pelk4-printer-app.state for root, else the user's config folder.
std::string StateFile(int n, cups_option_t* o) {
    if (const char* v = Option("state-file", n, o)) return v;
    if (getuid() == 0) return "/var/lib/pelk4-printer-app.state";
    // A variable that is set but empty counts as unset; otherwise the path would start at the root
    // folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
        return std::string(x) + "/pelk4-printer-app.state";
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0')
        return std::string(h) + "/.config/pelk4-printer-app.state";
    // With no folder to use, the empty path turns off both the loading and the saving of the
    // state.
    return std::string();
}

// A missing or unknown level gives warnings instead of stopping the start; "warn" itself also ends
// at the last return.
pappl_loglevel_t LogLevel(const char* v) {
    if (v == nullptr) return PAPPL_LOGLEVEL_WARN;
    if (!std::strcmp(v, "debug")) return PAPPL_LOGLEVEL_DEBUG;
    if (!std::strcmp(v, "info")) return PAPPL_LOGLEVEL_INFO;
    if (!std::strcmp(v, "error")) return PAPPL_LOGLEVEL_ERROR;
    if (!std::strcmp(v, "fatal")) return PAPPL_LOGLEVEL_FATAL;
    return PAPPL_LOGLEVEL_WARN;
}

// What must still be there after CreateSystem returns: the path SaveState writes to and the driver
// list handed to PAPPL.
struct SystemData {
    std::string stateFile;
    std::vector<pappl_pr_driver_t> drivers;
};

// Without a state file there is nothing to write, and that counts as success.
bool SaveState(pappl_system_t* system, void* data) {
    auto* d = static_cast<SystemData*>(data);
    return d->stateFile.empty() || papplSystemSaveState(system, d->stateFile.c_str());
}

}  // namespace

pappl_system_t* CreateSystem(int n, cups_option_t* o, void* data) {
    // Without a role the system is made but does not listen.
    const bool listen = data != nullptr && static_cast<const SystemRole*>(data)->server;
    int port = kDefaultPort;
    if (const char* v = Option("server-port", n, o)) {
        char* end = nullptr;
        const long p = std::strtol(v, &end, 10);
        // The whole text must be a number: "abc" stops at its first character, "8631x" leaves an
        // "x" behind. A number too large for long comes back as its limit and fails the range
        // test. Port 0 passes.
        if (end == v || *end != '\0' || p < 0 || p > 65535) {
            std::fprintf(stderr, "pelk4-printer-app: bad server-port '%s'\n", v);
            return nullptr;
        }
        port = static_cast<int>(p);
    }
    // PAPPL takes "-" as standard error, so without a log-file option the log goes there.
    const char* logFile = Option("log-file", n, o);
    pappl_system_t* system = papplSystemCreate(
        PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE | PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_NO_TLS,
        Option("server-name", n, o) ? Option("server-name", n, o) : kName, port, "_print,_universal",
        Option("spool-directory", n, o), logFile ? logFile : "-", LogLevel(Option("log-level", n, o)), nullptr, false);
    if (system == nullptr) return nullptr;
    // Only the server listens (the drivers sub-command makes a system too,
    // and must not take the port); without listen-hostname, every address.
    const char* host = Option("listen-hostname", n, o);
    if (listen) {
        if (!papplSystemAddListeners(system, host)) {
            std::fprintf(stderr, "pelk4-printer-app: cannot listen on %s port %d\n", host ? host : "*", port);
            // The system already exists here and is not returned, so it has to be deleted before
            // leaving.
            papplSystemDelete(system);
            return nullptr;
        }
        if (host != nullptr) papplSystemSetHostName(system, host);
    }

    // There is one such object for the process: a second call would overwrite the path and the
    // driver list that the first system uses.
    static SystemData state;  // lives as long as the system
    state.stateFile = StateFile(n, o);
    state.drivers = DriverList();
    // Has to come before the state is loaded: PAPPL makes the saved printers again from their
    // driver names and needs the list and the callback for that.
    papplSystemSetPrinterDrivers(system, static_cast<int>(state.drivers.size()), state.drivers.data(), nullptr,
                                 nullptr, DriverCallback, nullptr);
    papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", PrintPdf, nullptr);
    // PAPPL keeps the pointer and does not copy the text, hence the static string.
    static const std::string strings = VendorStrings();
    papplSystemAddStringsData(system, "/en.strings", "en", strings.c_str());
    // PAPPL's web pages need a footer (they look it up without checking).
    papplSystemSetFooterHTML(system, "pelk4: TZPL, PCL5e, PCL XL and OLDGDI printers");
    // The result is not checked, since on a first run there is no file yet and the system starts
    // without printers.
    if (!state.stateFile.empty()) papplSystemLoadState(system, state.stateFile.c_str());
    papplSystemSetSaveCallback(system, SaveState, &state);
    return system;
}
