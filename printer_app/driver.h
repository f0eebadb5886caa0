// The application's drivers: one per printer language family of the
// capability table, and the PAPPL driver callback that fills a printer's
// driver data and attributes from the table.
#pragma once

#include <pappl/pappl.h>

#include <vector>

// The driver list handed to papplMainloop (names and descriptions of the
// capability table's families; the strings live as long as the program).
std::vector<pappl_pr_driver_t> DriverList();

bool DriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri, const char* deviceId,
                    pappl_pr_driver_data_t* data, ipp_t** attrs, void* context);

// Vendor job attributes the drivers add, with their values in job options.
inline constexpr const char* kTonerSaveAttr = "toner-save";
inline constexpr const char* kPowerSaveAttr = "power-save";
inline constexpr const char* kNumberUpAttr = "number-up";
