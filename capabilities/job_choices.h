// A job's choices in the printing system's own terms (IPP attributes for
// the printer application, PPD options and raster headers for the classic
// filter), checked against the capability table and turned into the
// named settings of a print job. docs/printer-app.md has the table of every
// choice to its print-information field.
#pragma once

#include <cstdint>
#include <string>

#include "capabilities/capability_table.h"
#include "printjob/job_settings.h"

namespace caps {

enum class Sides : uint8_t { OneSided, LongEdge, ShortEdge };
// IPP orientation-requested: 3 portrait, 4 landscape, 5 reverse landscape,
// 6 reverse portrait (0: none given, portrait).
enum class Orientation : uint8_t { Portrait = 3, Landscape = 4, ReverseLandscape = 5, ReversePortrait = 6 };
enum class TonerSave : uint8_t { Off = 0, On = 1, Printer = 2 };

struct JobChoices {
    const Family* family = nullptr;
    std::string media = std::string(kDefaultPaper);  // PWG media name, or "custom"
    int customWidth100mm = 0, customHeight100mm = 0; // media "custom" (or a size no paper has)
    std::string mediaType = "auto";
    std::string mediaSource = "auto";
    Sides sides = Sides::OneSided;
    int resolution = 600;
    int copies = 1;
    int darkness = 0;                 // print-darkness, -100 .. 100
    TonerSave tonerSave = TonerSave::Off;
    int powerSaveMinutes = 0;         // 0 = off
    Orientation orientation = Orientation::Portrait;
    int numberUp = 1;
    std::string pageRanges;           // "1-3,7" ; empty = all
    std::string documentName;
};

// Checks every choice against the family's capabilities and makes the job's
// settings. False with *error set (one line) on a choice the printer does
// not serve.
bool MakeJobSettings(const JobChoices& choices, JobSettings* settings, std::string* error);

// The power-save keyword of a delay ("off", "after-5-min", ...) and back
// (-1 for a keyword that names none).
std::string PowerSaveKeyword(int minutes);
int PowerSaveFromKeyword(const std::string& keyword);
const char* TonerSaveKeyword(TonerSave t);
bool TonerSaveFromKeyword(const std::string& keyword, TonerSave* t);

}  // namespace caps
