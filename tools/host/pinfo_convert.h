// The print information block in the frame-buffer edition's 8-bit layout,
// made from the wide layout that spool files carry.
#pragma once

#include <string>

#include "core/pinfo.h"

// Copies every field; texts become UTF-8, cut to their fields. The printer
// and port names are the given ones (the frame-buffer edition opens the
// printer by these names, as the spooler edition takes them from the spooler).
PINFO_A PInfoToAnsi(const PINFO_W& wide, const std::string& printer, const std::string& port);
// The document name of a wide block, as UTF-8.
std::string PInfoDocName(const PINFO_W& wide);
