// Rendering a recorded job: plays the print spooler for an edition of the
// renderer. It loads lib/<edition>/libpelk4um.so (beside the platform
// library), registers a printer whose output goes to the output file, opens
// it and replays the spool records through the edition's exports. Shared by
// `pelk4 render` and `pelk4 print`.
#pragma once

#include <string>
#include <vector>

#include "tools/host/spoolfile.h"

struct RenderOptions {
    std::string command = "pelk4 render";  // names the command in messages
    std::string jobName;                   // names the job in messages
    std::string output;                    // printer stream ('-' = standard output)
    std::string edition = "spooler";
    int emulation = -1;                    // -1: from the settings
    std::string pclRows;                   // "designed" or "compact"; empty: from the settings
    std::string settings;                  // settings INI file of the utility module
    std::string printer = "pelk4";
    std::string trace;                     // call listing ('-' = standard error)
};

// Replays the records as the source gives them. Returns the host's exit
// status: 0, 1 when the renderer refused a call, the records are out of
// order or end inside a page or a document, or an output could not be
// written (it is then removed), 2 on bad input (also a spool file that goes
// wrong part way: the job is aborted there); every problem is reported as
// one line on standard error.
int RenderJob(const SpoolRecordSource& next, const RenderOptions& options);
inline int RenderJob(const std::vector<SpoolRecord>& records, const RenderOptions& options) {
    return RenderJob(RecordsOf(records), options);
}
