// Driver data from the capability table (printer_app/driver.h).
#include "printer_app/driver.h"

#include <cstring>
#include <string>

#include "capabilities/capability_table.h"
#include "capabilities/job_choices.h"
#include "printer_app/raster_job.h"

namespace {

// Cuts text that is too long and ends the copy with a zero byte: with size 4, "auto" becomes
// "aut". size must be at least 1, as size - 1 would wrap around at 0.
void CopyText(char* dst, size_t size, std::string_view text) {
    const size_t n = std::min(size - 1, text.size());
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}

// Media names of the table plus the custom-size range, owned for the
// program's life (PAPPL keeps the pointers).
const std::vector<std::string>& MediaNames() {
    // Built once, on first use, and const from then on, so the c_str() pointers that FillMedia
    // stores stay valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const caps::Paper& p : caps::Papers()) v.emplace_back(p.pwg);
        // Sizes are in hundredths of a millimetre, and %g drops trailing zeros: 21590 gives
        // "215.9" and 10000 gives "100".
        auto mm = [](int h) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", h / 100.0);
            return std::string(b);
        };
        v.push_back("custom_min_" + mm(caps::CustomMin100mm()) + "x" + mm(caps::CustomMin100mm()) + "mm");
        v.push_back("custom_max_" + mm(caps::CustomMaxWidth100mm()) + "x" + mm(caps::CustomMaxHeight100mm()) + "mm");
        return v;
    }();
    return names;
}

void FillMedia(pappl_pr_driver_data_t* d) {
    const auto& names = MediaNames();
    // The count includes the two custom-size entries at the end, so the table's papers plus two
    // must fit the driver data's media array.
    d->num_media = static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) d->media[i] = names[i].c_str();
    d->left_right = caps::MarginX100mm();
    d->bottom_top = caps::MarginY100mm();

    // kDefaultPaper must name a paper of the table, because the result is used without a null
    // check.
    const caps::Paper* letter = caps::FindPaperByPwg(caps::kDefaultPaper);
    pappl_media_col_t col{};
    col.size_width = letter->Width100mm();
    col.size_length = letter->Height100mm();
    col.left_margin = col.right_margin = d->left_right;
    col.top_margin = col.bottom_margin = d->bottom_top;
    CopyText(col.size_name, sizeof col.size_name, letter->pwg);
    CopyText(col.type, sizeof col.type, "auto");

    d->num_source = 0;
    // "auto" (the printer's choice) comes first: PAPPL takes the first
    // source holding the job's paper when the job names none.
    for (const caps::PaperSource& s : caps::PaperSources()) {
        // source keeps the pointer itself, so the keyword must live as long as the driver data;
        // media_ready gets its own copy. Each source is reported as loaded with the default paper
        // and differs only in its source name.
        d->source[d->num_source] = s.ipp;
        d->media_ready[d->num_source] = col;
        CopyText(d->media_ready[d->num_source].source, sizeof col.source, s.ipp);
        ++d->num_source;
    }
    // Taken after the loop so that the default also carries the first source's name.
    d->media_default = d->media_ready[0];

    d->num_type = 0;
    for (const caps::MediaType& t : caps::MediaTypes()) d->type[d->num_type++] = t.ipp;
}

// Vendor attributes: toner save and power save (printer settings of the job
// header) and number-up (the renderer's N-up).
void AddVendorAttributes(pappl_pr_driver_data_t* d, ipp_t* attrs) {
    // These names and the "-supported" and "-default" attributes below belong together: renaming a
    // constant means changing its literals too. num_vendor is counted on from its present value,
    // not reset as num_source is.
    d->vendor[d->num_vendor++] = kTonerSaveAttr;
    d->vendor[d->num_vendor++] = kPowerSaveAttr;
    d->vendor[d->num_vendor++] = kNumberUpAttr;

    const char* toner[] = {caps::TonerSaveKeyword(caps::TonerSave::Off), caps::TonerSaveKeyword(caps::TonerSave::On),
                           caps::TonerSaveKeyword(caps::TonerSave::Printer)};
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "toner-save-supported", 3, nullptr, toner);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "toner-save-default", nullptr, toner[0]);

    std::vector<std::string> power;
    for (int m : caps::PowerSaveMinutes()) power.push_back(caps::PowerSaveKeyword(m));
    // The pointers are collected only once power is complete, since a growing vector would move
    // its strings and leave earlier pointers dangling.
    std::vector<const char*> powerPtrs;
    for (const std::string& p : power) powerPtrs.push_back(p.c_str());
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "power-save-supported", static_cast<int>(powerPtrs.size()),
                  nullptr, powerPtrs.data());
    // The first entry of PowerSaveMinutes() is the default, so the list must not be empty and its
    // order matters.
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "power-save-default", nullptr, powerPtrs[0]);

    // Copied into a vector because ippAddIntegers wants one contiguous array of int.
    std::vector<int> nup(caps::NumberUp().begin(), caps::NumberUp().end());
    ippAddIntegers(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "number-up-supported", static_cast<int>(nup.size()), nup.data());
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "number-up-default", 1);
}

}  // namespace

// The entries borrow the table's strings. A driver name listed here is what DriverCallback looks
// up again to find the family.
std::vector<pappl_pr_driver_t> DriverList() {
    std::vector<pappl_pr_driver_t> list;
    for (const caps::Family& f : caps::Families())
        list.push_back({f.driver, f.description, nullptr, nullptr});
    return list;
}

// Looks the family up by name and fills d from it. A null name is looked up as "", and an unknown
// one returns false before d or attrs is touched.
bool DriverCallback(pappl_system_t*, const char* driverName, const char*, const char*, pappl_pr_driver_data_t* d,
                    ipp_t** attrs, void*) {
    const caps::Family* family = caps::FindFamily(driverName != nullptr ? driverName : "");
    if (family == nullptr) return false;

    // The cast is needed only because extension is a non-const pointer; the entry belongs to the
    // const table and must not be written through it.
    d->extension = const_cast<caps::Family*>(family);
    SetRasterCallbacks(d);
    d->format = "image/pwg-raster";
    CopyText(d->make_and_model, sizeof d->make_and_model, family->description);
    d->ppm = 20;
    d->kind = PAPPL_KIND_DOCUMENT;
    d->orient_default = IPP_ORIENT_NONE;
    d->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME;
    d->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    d->content_default = PAPPL_CONTENT_AUTO;
    d->quality_default = IPP_QUALITY_NORMAL;
    d->scaling_default = PAPPL_SCALING_AUTO;
    // Greys reach the renderer as 8-bit pixels for its own screens: PAPPL
    // never reduces a page to 1 bit.
    d->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    d->force_raster_type = PAPPL_PWG_RASTER_TYPE_NONE;
    if (family->duplex) {
        d->duplex = PAPPL_DUPLEX_NORMAL;
        d->sides_supported = PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE | PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
    } else {
        d->duplex = PAPPL_DUPLEX_NONE;
        d->sides_supported = PAPPL_SIDES_ONE_SIDED;
    }
    // One-sided stays the default even for families that can print on both sides.
    d->sides_default = PAPPL_SIDES_ONE_SIDED;

    d->num_resolution = 0;
    for (int r : family->resolutions) {
        d->x_resolution[d->num_resolution] = d->y_resolution[d->num_resolution] = r;
        ++d->num_resolution;
    }
    // The default is 600 in both directions whatever the family lists, so a new family's
    // resolutions should include it.
    d->x_default = d->y_default = 600;

    FillMedia(d);
    // print-darkness: three steps (light, normal, dark) of the density setting.
    d->darkness_supported = 3;
    // The default adds no offset to the configured darkness, and 50 of 100 is the middle of the
    // three steps, normal.
    d->darkness_default = 0;
    d->darkness_configured = 50;

    *attrs = ippNew();
    // The attributes are created only on the path that returns true, so a failed lookup leaves
    // nothing to free.
    AddVendorAttributes(d, *attrs);
    return true;
}
