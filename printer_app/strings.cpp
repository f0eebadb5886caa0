// Labels of the vendor settings (printer_app/strings.h).
#include "printer_app/strings.h"

#include "capabilities/capability_table.h"
#include "capabilities/job_choices.h"
#include "printer_app/driver.h"

namespace {

// Puts the quotes around key and text itself and escapes nothing, so both must come without quotes
// or backslashes.
void Add(std::string& s, const std::string& key, const std::string& text) { s += "\"" + key + "\" = \"" + text + "\";\n"; }

}  // namespace

// The attribute's name alone labels the setting; the name, a dot and a keyword label one of its
// choices.
std::string VendorStrings() {
    std::string s;
    Add(s, kTonerSaveAttr, "Toner Save");
    Add(s, std::string(kTonerSaveAttr) + ".off", "Off");
    Add(s, std::string(kTonerSaveAttr) + ".on", "On");
    Add(s, std::string(kTonerSaveAttr) + ".printer-setting", "Printer's Setting");
    Add(s, kPowerSaveAttr, "Power Save");
    // The keywords come from the capability table, so the labels follow its list of minutes.
    for (int m : caps::PowerSaveMinutes())
        Add(s, std::string(kPowerSaveAttr) + "." + caps::PowerSaveKeyword(m),
            m == 0 ? "Off" : "After " + std::to_string(m) + " Minutes");
    Add(s, kNumberUpAttr, "Pages per Sheet");
    return s;
}
