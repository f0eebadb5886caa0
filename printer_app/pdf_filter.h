// PDF documents: a PAPPL MIME filter (application/pdf to the drivers'
// raster) that opens the document with the page source library and prints
// its pages through the renderer directly, page by page, reporting each
// page done as job-impressions-completed.
#pragma once

#include <pappl/pappl.h>

bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void* data);
