// Job choices to print-job settings (capabilities/job_choices.h).
#include "capabilities/job_choices.h"

#include <algorithm>

namespace caps {

namespace {

// Turns the choices made for a job into print-job settings, and converts power-save and toner-save
// values to and from keywords. MakeJobSettings checks the choices against the capability tables,
// derives the coded values, then passes them as text through this helper to SetJobOption. The
// first failure ends the work with false and a message in the error string. Settings are written
// in place as it goes, so after a failure they may be partly changed and should not be used.
bool Set(JobSettings* s, const std::string& name, const std::string& value, std::string* error) {
    return SetJobOption(*s, name, value, error);
}

// Returns false so that a caller can report and leave in one statement. The error pointer is
// written without a test and must not be null.
bool Fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
}

// The paper option: a paper of the table by code, or a custom size in mm.
bool PaperOption(const JobChoices& c, std::string* value, std::string* error) {
    if (c.media != "custom") {
        const Paper* p = FindPaperByPwg(c.media);
        if (p == nullptr) return Fail(error, "media " + c.media + " is not supported");
        *value = std::to_string(p->code);
        return true;
    }
    // Table papers are tried before the custom limits, so a size close to a known paper becomes
    // that paper's code, even if it lies slightly outside those limits or is given sideways. Only
    // other sizes are passed on as text in millimetres: 20000 x 30000 becomes
    // "200.000000x300.000000mm".
    const int w = c.customWidth100mm, h = c.customHeight100mm;
    if (const Paper* p = FindPaperBySize(w, h)) {
        *value = std::to_string(p->code);
        return true;
    }
    // Width and height have separate upper limits and are not swapped: 20000 x 30000 passes, 30000
    // x 20000 is refused. The limits themselves are allowed.
    if (w < CustomMin100mm() || h < CustomMin100mm() || w > CustomMaxWidth100mm() || h > CustomMaxHeight100mm())
        return Fail(error, "a custom size of " + std::to_string(w / 100.0) + " x " + std::to_string(h / 100.0) +
                               " mm is outside what the printer takes");
    *value = std::to_string(w / 100.0) + "x" + std::to_string(h / 100.0) + "mm";
    return true;
}

}  // namespace

bool MakeJobSettings(const JobChoices& c, JobSettings* s, std::string* error) {
    if (c.family == nullptr) return Fail(error, "no printer language family");
    const Family& f = *c.family;
    // Written directly, before the checks below, so even a refused job leaves the new emulation
    // code in the settings.
    s->emulation = f.emulation;

    std::string paper;
    if (!PaperOption(c, &paper, error) || !Set(s, "paper", paper, error)) return false;

    const MediaType* type = FindMediaTypeByIpp(c.mediaType);
    if (type == nullptr) return Fail(error, "media-type " + c.mediaType + " is not supported");
    const PaperSource* source = FindPaperSourceByIpp(c.mediaSource);
    if (source == nullptr) return Fail(error, "media-source " + c.mediaSource + " is not supported");
    if (c.sides != Sides::OneSided && !f.duplex)
        return Fail(error, std::string(f.language) + " prints one-sided only");

    // The list is the family's own: 1200 dpi passes for TZPL but is refused for PCL5e.
    if (std::find(f.resolutions.begin(), f.resolutions.end(), c.resolution) == f.resolutions.end())
        return Fail(error, std::to_string(c.resolution) + " dpi is not served by " + std::string(f.language));
    if (c.copies < 1 || c.copies > kMaxCopies) return Fail(error, "copies " + std::to_string(c.copies) + " out of range");
    // Each call returns a span over the same static array, so begin and end taken from separate
    // calls still form one range.
    if (std::find(NumberUp().begin(), NumberUp().end(), c.numberUp) == NumberUp().end())
        return Fail(error, "number-up " + std::to_string(c.numberUp) + " is not supported");
    if (std::find(PowerSaveMinutes().begin(), PowerSaveMinutes().end(), c.powerSaveMinutes) == PowerSaveMinutes().end())
        return Fail(error, "power save after " + std::to_string(c.powerSaveMinutes) + " minutes is not supported");
    // Must come before DensityFromDarkness, which would accept 500 as simply dark.
    if (c.darkness < -100 || c.darkness > 100) return Fail(error, "print-darkness out of range");

    // One-sided keeps the family's own value, 3 for TZPL and 0 for PCL5e; the two-sided modes
    // replace it with 1 or 2.
    uint32_t duplex = f.oneSidedDuplex;
    if (c.sides == Sides::LongEdge) duplex = 1;
    if (c.sides == Sides::ShortEdge) duplex = 2;
    // Four orientations become two independent settings: ReverseLandscape gives landscape with
    // rotate180 on, ReversePortrait gives portrait with rotate180 on.
    const bool landscape = c.orientation == Orientation::Landscape || c.orientation == Orientation::ReverseLandscape;
    const bool turned = c.orientation == Orientation::ReverseLandscape || c.orientation == Orientation::ReversePortrait;

    // The chain stops at the first option refused, keeping its message; options before it stay
    // set. Toner save is sent as the enumerator's number, so renumbering TonerSave would change
    // the setting.
    if (!Set(s, "resolution", std::to_string(c.resolution), error) ||
        !Set(s, "copies", std::to_string(c.copies), error) || !Set(s, "nup", std::to_string(c.numberUp), error) ||
        !Set(s, "orientation", landscape ? "landscape" : "portrait", error) ||
        !Set(s, "rotate180", turned ? "on" : "off", error) ||
        !Set(s, "ulPaperType", std::to_string(type->code), error) ||
        !Set(s, "ulPaperSource", std::to_string(source->code), error) ||
        !Set(s, "ulDuplexMode", std::to_string(duplex), error) ||
        !Set(s, "ulDensity", std::to_string(DensityFromDarkness(c.darkness)), error) ||
        !Set(s, "ulTonerSave", std::to_string(static_cast<int>(c.tonerSave)), error) ||
        !Set(s, "ulPowerSave", std::to_string(c.powerSaveMinutes), error))
        return false;
    // An empty choice leaves whatever value the settings already hold, here and for the document
    // name.
    if (!c.pageRanges.empty() && !Set(s, "pages", c.pageRanges, error)) return false;
    if (!c.documentName.empty() && !Set(s, "document-name", c.documentName, error)) return false;
    return true;
}

std::string PowerSaveKeyword(int minutes) {
    return minutes == 0 ? "off" : "after-" + std::to_string(minutes) + "-min";
}

// Builds the keyword of each offered delay and compares, so both directions share one spelling.
// "after-15-min" gives 15, while "after-20-min" gives -1 because 20 is not offered; 0 is a valid
// result meaning off.
int PowerSaveFromKeyword(const std::string& keyword) {
    for (int m : PowerSaveMinutes())
        if (PowerSaveKeyword(m) == keyword) return m;
    return -1;
}

// Off and any value without a case of its own give "off".
const char* TonerSaveKeyword(TonerSave t) {
    switch (t) {
    case TonerSave::On: return "on";
    case TonerSave::Printer: return "printer-setting";
    default: return "off";
    }
}

// Reuses TonerSaveKeyword to stay in step with it; a new enumerator must be added to this list as
// well. On an unknown keyword *t keeps its old value.
bool TonerSaveFromKeyword(const std::string& keyword, TonerSave* t) {
    for (TonerSave v : {TonerSave::Off, TonerSave::On, TonerSave::Printer})
        if (keyword == TonerSaveKeyword(v)) {
            *t = v;
            return true;
        }
    return false;
}

}  // namespace caps
