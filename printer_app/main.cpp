// pelk4-printer-app: an IPP Everywhere printer application on PAPPL for the
// renderer's printers. The drivers, one per printer language family, come
// from the capability table; papplMainloop gives the usual sub-commands
// (server, add, submit, status, shutdown, drivers, devices, ...).
#include <pappl/pappl.h>

#include <cstring>

#include "printer_app/driver.h"
#include "printer_app/system.h"

int main(int argc, char* argv[]) {
    std::vector<pappl_pr_driver_t> drivers = DriverList();
    SystemRole role;
    role.server = argc > 1 && std::strcmp(argv[1], "server") == 0;
    return papplMainloop(argc, argv, "0.1", nullptr, static_cast<int>(drivers.size()), drivers.data(), nullptr,
                         DriverCallback, nullptr, nullptr, CreateSystem, nullptr, &role);
}
