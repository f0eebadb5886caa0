// Raster header and job options to job choices (cups_filter/raster_choices.h).
#include "cups_filter/raster_choices.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// Undoes the codes the PPD writes for PrintDarkness; a code other than 1 or 2 counts as normal.
int DarknessOfDensity(unsigned density) { return density == 1 ? -100 : density == 2 ? 100 : 0; }

// Lets a caller store the message and leave with false in one return statement; error must not be
// null.
bool Fail(std::string* error, std::string m) {
    *error = std::move(m);
    return false;
}

// The options of argument 5 by their PPD names (and the IPP names lp takes).
bool ApplyOptions(int n, cups_option_t* o, caps::JobChoices* c, std::string* error) {
    // A PageSize outside the paper table is no error: the media already taken from the header
    // stays. MediaType and InputSlot below, by contrast, refuse an unknown keyword.
    if (const char* v = cupsGetOption("PageSize", n, o)) {
        const caps::Paper* p = caps::FindPaperByPpd(v);
        if (p != nullptr) c->media = p->pwg;
    }
    if (const char* v = cupsGetOption("MediaType", n, o)) {
        const caps::MediaType* t = caps::FindMediaTypeByPpd(v);
        if (t == nullptr) return Fail(error, std::string("MediaType ") + v + " is not supported");
        c->mediaType = t->ipp;
    }
    if (const char* v = cupsGetOption("InputSlot", n, o)) {
        const caps::PaperSource* s = caps::FindPaperSourceByPpd(v);
        if (s == nullptr) return Fail(error, std::string("InputSlot ") + v + " is not supported");
        c->mediaSource = s->ipp;
    }
    if (const char* v = cupsGetOption("TonerSave", n, o); v != nullptr && !caps::TonerSaveFromKeyword(v, &c->tonerSave))
        return Fail(error, std::string("TonerSave ") + v + " is not supported");
    // A negative number of minutes is how PowerSaveFromKeyword reports an unknown keyword.
    if (const char* v = cupsGetOption("PowerSave", n, o)) {
        c->powerSaveMinutes = caps::PowerSaveFromKeyword(v);
        if (c->powerSaveMinutes < 0) return Fail(error, std::string("PowerSave ") + v + " is not supported");
    }
    if (const char* v = cupsGetOption("PrintDarkness", n, o)) {
        if (!std::strcmp(v, "Light")) c->darkness = -100;
        else if (!std::strcmp(v, "Dark")) c->darkness = 100;
        else if (!std::strcmp(v, "Normal")) c->darkness = 0;
        else return Fail(error, std::string("PrintDarkness ") + v + " is not supported");
    }
    if (const char* v = cupsGetOption("NUp", n, o)) c->numberUp = std::atoi(v);
    return true;
}

}  // namespace

// The header fills the choices first and the options then overwrite them, so an option wins where
// the two disagree. *c keeps the address of family, which therefore has to outlive it. On false,
// *error holds the reason and *c may be only partly updated.
bool ChoicesFromRaster(const caps::Family& family, const cups_page_header2_t& h, int copies, int n, cups_option_t* o,
                       caps::JobChoices* c, std::string* error) {
    c->family = &family;
    const caps::Paper* paper = caps::FindPaperByPpd(h.cupsPageSizeName);
    // Points become hundredths of a millimetre, rounded to the nearest: 612 gives 21590 and 595
    // gives 20990.
    const int w100 = static_cast<int>(h.PageSize[0] * 2540.0 / 72.0 + 0.5);
    const int h100 = static_cast<int>(h.PageSize[1] * 2540.0 / 72.0 + 0.5);
    // The size is consulted only when the name is unknown; if it matches no paper either, the page
    // becomes a custom one.
    if (paper == nullptr) paper = caps::FindPaperBySize(w100, h100);
    if (paper != nullptr) {
        c->media = paper->pwg;
    } else {
        c->media = "custom";
        c->customWidth100mm = w100;
        c->customHeight100mm = h100;
    }
    // A media type or position not in the tables leaves what the caller had set in *c, without an
    // error.
    if (const caps::MediaType* t = caps::FindMediaTypeByPpd(h.MediaType)) c->mediaType = t->ipp;
    for (const caps::PaperSource& s : caps::PaperSources())
        if (s.code == h.MediaPosition) c->mediaSource = s.ipp;
    c->sides = !h.Duplex ? caps::Sides::OneSided : h.Tumble ? caps::Sides::ShortEdge : caps::Sides::LongEdge;
    c->resolution = static_cast<int>(h.HWResolution[0]);
    c->copies = copies > 0 ? copies : 1;
    const unsigned toner = h.cupsInteger[kTonerSaveInteger];
    c->tonerSave = toner == 1 ? caps::TonerSave::On : toner == 2 ? caps::TonerSave::Printer : caps::TonerSave::Off;
    c->powerSaveMinutes = static_cast<int>(h.cupsInteger[kPowerSaveInteger]);
    c->darkness = DarknessOfDensity(h.cupsInteger[kDensityInteger]);
    // A field left at zero means one page per sheet.
    c->numberUp = h.cupsInteger[kNumberUpInteger] == 0 ? 1 : static_cast<int>(h.cupsInteger[kNumberUpInteger]);
    return ApplyOptions(n, o, c, error);
}

// Returns the text between the quotes of the first complete driver line. A file that cannot be
// opened, has no such line or lacks the closing quote gives an empty string.
std::string DriverOfPpd(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    const std::string key = "*pelk4Driver: \"";
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        const size_t end = line.find('"', key.size());
        if (end != std::string::npos) return line.substr(key.size(), end - key.size());
    }
    return std::string();
}
