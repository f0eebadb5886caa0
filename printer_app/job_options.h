// A PAPPL job's options and attributes as the capability table's job
// choices, and from them the print job's settings.
#pragma once

#include <pappl/pappl.h>

#include <string>

#include "capabilities/job_choices.h"
#include "printjob/job_settings.h"

// `imageCopies`: PAPPL's image filters print every copy as a page of its
// own, so the printer's own copy count stays 1 for them.
bool JobSettingsFor(pappl_job_t* job, const pappl_pr_options_t* options, bool imageCopies, JobSettings* settings,
                    std::string* error);

// The family of the job's printer (its driver's capability entry).
const caps::Family* JobFamily(pappl_job_t* job);
