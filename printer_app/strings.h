// English labels of the vendor settings for PAPPL's web pages (a strings
// resource: "key" = "text";).
#pragma once

#include <string>

std::string VendorStrings();
