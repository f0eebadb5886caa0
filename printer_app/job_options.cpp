// PAPPL job options to job choices (printer_app/job_options.h).
#include "printer_app/job_options.h"

#include <cstring>

#include "printer_app/driver.h"

namespace {

// Null when the job carries no vendor option of that name, so callers test the result before they
// use it.
const char* Vendor(const pappl_pr_options_t* o, const char* name) {
    return cupsGetOption(name, o->num_vendor, o->vendor);
}

// Reads the first value only. A missing attribute, or one sent with another value tag, gives null,
// and the caller then keeps what media-col gave.
const char* Keyword(pappl_job_t* job, const char* name) {
    ipp_attribute_t* attr = papplJobGetAttribute(job, name);
    return attr != nullptr && ippGetValueTag(attr) == IPP_TAG_KEYWORD ? ippGetString(attr, 0, nullptr) : nullptr;
}

// "page-ranges" as given (PAPPL's options keep only the first range).
std::string PageRangesText(pappl_job_t* job) {
    ipp_attribute_t* attr = papplJobGetAttribute(job, "page-ranges");
    // A missing attribute gives empty text, not an error.
    if (attr == nullptr || ippGetValueTag(attr) != IPP_TAG_RANGE) return std::string();
    std::string text;
    // Each range keeps both bounds, so pages 1 to 3 and page 7 become "1-3,7-7".
    for (int i = 0; i < ippGetCount(attr); ++i) {
        int upper = 0;
        const int lower = ippGetRange(attr, i, &upper);
        if (!text.empty()) text += ",";
        text += std::to_string(lower) + "-" + std::to_string(upper);
    }
    return text;
}

// The job name as the document name: cut to what the print information
// block's field holds, never inside a UTF-8 sequence.
std::string DocumentName(const char* name) {
    std::string s(name);
    constexpr size_t kMax = 255;
    if (s.size() <= kMax) return s;
    // s[n] is the first byte cut off. While it is a continuation byte (10xxxxxx), the cut moves
    // back to the start of that sequence: with a two-byte character at 254 and 255, n drops to 254
    // and the whole character goes.
    size_t n = kMax;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// Portrait also stands for a job that asks for no orientation.
caps::Orientation OrientationOf(ipp_orient_t o) {
    switch (o) {
    case IPP_ORIENT_LANDSCAPE: return caps::Orientation::Landscape;
    case IPP_ORIENT_REVERSE_LANDSCAPE: return caps::Orientation::ReverseLandscape;
    case IPP_ORIENT_REVERSE_PORTRAIT: return caps::Orientation::ReversePortrait;
    default: return caps::Orientation::Portrait;
    }
}

}  // namespace

// Null when the printer has no driver data. The data is copied into a local, but the family it
// points to is not, so that entry must outlive the caller's use of it.
const caps::Family* JobFamily(pappl_job_t* job) {
    pappl_pr_driver_data_t data;
    if (papplPrinterGetDriverData(papplJobGetPrinter(job), &data) == nullptr) return nullptr;
    return static_cast<const caps::Family*>(data.extension);
}

bool JobSettingsFor(pappl_job_t* job, const pappl_pr_options_t* o, bool imageCopies, JobSettings* settings,
                    std::string* error) {
    caps::JobChoices c;
    c.family = JobFamily(job);
    const pappl_media_col_t& m = o->media;
    // A size the paper table does not know is passed by its dimensions, in hundredths of a
    // millimetre, instead of by name.
    if (std::strncmp(m.size_name, "custom_", 7) == 0 || caps::FindPaperByPwg(m.size_name) == nullptr) {
        c.media = "custom";
        c.customWidth100mm = m.size_width;
        c.customHeight100mm = m.size_length;
    } else {
        c.media = m.size_name;
    }
    if (m.type[0] != '\0') c.mediaType = m.type;
    if (m.source[0] != '\0') c.mediaSource = m.source;
    // PAPPL reads media-type and media-source only inside media-col; a job
    // may send them by themselves.
    if (const char* v = Keyword(job, "media-type")) c.mediaType = v;
    if (const char* v = Keyword(job, "media-source")) c.mediaSource = v;
    c.sides = o->sides == PAPPL_SIDES_TWO_SIDED_LONG_EDGE    ? caps::Sides::LongEdge
              : o->sides == PAPPL_SIDES_TWO_SIDED_SHORT_EDGE ? caps::Sides::ShortEdge
                                                             : caps::Sides::OneSided;
    // The raster's own resolution: what PAPPL rendered or the client sent.
    c.resolution = static_cast<int>(o->header.HWResolution[0]);
    c.copies = imageCopies ? 1 : o->copies;
    c.darkness = o->print_darkness;
    c.orientation = OrientationOf(o->orientation_requested);
    // An absent option leaves the default choice; an unknown keyword refuses the job, with the
    // reason in *error.
    if (const char* v = Vendor(o, kTonerSaveAttr); v != nullptr && !caps::TonerSaveFromKeyword(v, &c.tonerSave)) {
        *error = std::string("toner-save ") + v + " is not supported";
        return false;
    }
    if (const char* v = Vendor(o, kPowerSaveAttr); v != nullptr) {
        c.powerSaveMinutes = caps::PowerSaveFromKeyword(v);
        // Zero is a valid choice (off), so only a negative number marks an unknown keyword.
        if (c.powerSaveMinutes < 0) {
            *error = std::string("power-save ") + v + " is not supported";
            return false;
        }
    }
    if (const char* v = Vendor(o, kNumberUpAttr); v != nullptr) c.numberUp = std::atoi(v);
    c.pageRanges = PageRangesText(job);
    if (const char* name = papplJobGetName(job); name != nullptr) c.documentName = DocumentName(name);
    return caps::MakeJobSettings(c, settings, error);
}
