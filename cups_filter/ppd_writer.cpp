// PPD files from the capability table (cups_filter/ppd_writer.h).
#include "cups_filter/ppd_writer.h"

#include <cstdio>

#include "capabilities/job_choices.h"
#include "cups_filter/raster_choices.h"

namespace {

std::string Num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    std::string s(b);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// An inch is 2540 hundredths of a millimetre or 72 points, so 21000 (210 mm) gives 595.28.
std::string Pt(int hundredthsMm) { return Num(hundredthsMm * 72.0 / 2540.0); }

// Collects the PPD text in file order. An option is one Open, its Choices and one Close; the
// caller has to pass the same key to each and a default that is among the Choices. Texts go in
// unescaped, so a double quote inside a code would end the quoted value early.
struct Ppd {
    std::string text;
    void Line(const std::string& l) { text += l + "\n"; }
    void Open(const char* key, const char* label, const std::string& def, const char* order) {
        Line(std::string("*OpenUI *") + key + "/" + label + ": PickOne");
        Line(std::string("*OrderDependency: ") + order + " AnySetup *" + key);
        Line(std::string("*Default") + key + ": " + def);
    }
    void Choice(const char* key, const std::string& choice, const std::string& label, const std::string& code) {
        Line(std::string("*") + key + " " + choice + "/" + label + ": \"" + code + "\"");
    }
    void Close(const char* key) { Line(std::string("*CloseUI: *") + key); }
};

// The index is the position in the raster header's cupsInteger array and has to be the same
// constant with which ChoicesFromRaster reads the value back.
std::string SetInteger(int index, int value) {
    return "<</cupsInteger" + std::to_string(index) + " " + std::to_string(value) + ">>setpagedevice";
}

// Size, region, printable area and dimension are linked only by the paper's keyword, so the four
// lists run over the same table. The default Letter needs an entry there.
void Papers(Ppd& p) {
    p.Open("PageSize", "Media Size", "Letter", "10");
    for (const caps::Paper& s : caps::Papers())
        p.Choice("PageSize", s.ppd, s.text, "<</PageSize[" + Num(s.WidthPt()) + " " + Num(s.HeightPt()) + "]/ImagingBBox null>>setpagedevice");
    p.Close("PageSize");
    p.Open("PageRegion", "Media Size", "Letter", "10");
    for (const caps::Paper& s : caps::Papers())
        p.Choice("PageRegion", s.ppd, s.text, "<</PageSize[" + Num(s.WidthPt()) + " " + Num(s.HeightPt()) + "]/ImagingBBox null>>setpagedevice");
    p.Close("PageRegion");
    // ImageableArea takes the left, bottom, right and top edges from the lower left corner, so the
    // last two are paper size minus margin: margins of 12 on 612 x 792 would give 12 12 600 780.
    const double mx = caps::MarginX100mm() * 72.0 / 2540.0, my = caps::MarginY100mm() * 72.0 / 2540.0;
    p.Line("*DefaultImageableArea: Letter");
    for (const caps::Paper& s : caps::Papers())
        p.Line(std::string("*ImageableArea ") + s.ppd + ": \"" + Num(mx) + " " + Num(my) + " " + Num(s.WidthPt() - mx) +
               " " + Num(s.HeightPt() - my) + "\"");
    p.Line("*DefaultPaperDimension: Letter");
    for (const caps::Paper& s : caps::Papers())
        p.Line(std::string("*PaperDimension ") + s.ppd + ": \"" + Num(s.WidthPt()) + " " + Num(s.HeightPt()) + "\"");
    // Custom sizes within the renderer's limits.
    p.Line("*VariablePaperSize: True");
    p.Line("*MaxMediaWidth: \"" + Pt(caps::CustomMaxWidth100mm()) + "\"");
    p.Line("*MaxMediaHeight: \"" + Pt(caps::CustomMaxHeight100mm()) + "\"");
    p.Line("*HWMargins: " + Num(mx) + " " + Num(my) + " " + Num(mx) + " " + Num(my));
    // The five parameters below arrive on the stack in their numbered order. The pops drop
    // Orientation and both offsets, leaving width and height; 5 -2 roll then lifts these two over
    // the dictionary mark, /PageSize and the array mark, so they end up inside the brackets.
    // Renumbering the parameters would break this.
    p.Line("*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"");
    p.Line("*ParamCustomPageSize Width: 1 points " + Pt(caps::CustomMin100mm()) + " " + Pt(caps::CustomMaxWidth100mm()));
    p.Line("*ParamCustomPageSize Height: 2 points " + Pt(caps::CustomMin100mm()) + " " + Pt(caps::CustomMaxHeight100mm()));
    p.Line("*ParamCustomPageSize WidthOffset: 3 points 0 0");
    p.Line("*ParamCustomPageSize HeightOffset: 4 points 0 0");
    p.Line("*ParamCustomPageSize Orientation: 5 int 0 0");
}

}  // namespace

// Only the file name gets hyphens: a driver pelk4_tzpl would give pelk4-tzpl.ppd, while the
// *pelk4Driver line keeps the underscore.
std::string PpdFileName(const caps::Family& f) {
    std::string name(f.driver);
    for (char& c : name)
        if (c == '_') c = '-';
    return name + ".ppd";
}

std::string PpdText(const caps::Family& f) {
    Ppd p;
    const std::string model = f.description;
    p.Line("*PPD-Adobe: \"4.3\"");
    p.Line("*% " + model + ": written by pelk4-ppdgen from the capability table");
    p.Line("*FormatVersion: \"4.3\"");
    p.Line("*FileVersion: \"0.1\"");
    p.Line("*LanguageVersion: English");
    p.Line("*LanguageEncoding: ISOLatin1");
    // Keeps to the 8.3 form of a PCFileName: emulation 5 gives PK45ALL.PPD.
    std::string pc = "PK4" + std::to_string(f.emulation) + "ALL.PPD";
    p.Line("*PCFileName: \"" + pc + "\"");
    p.Line("*Manufacturer: \"Korvane\"");
    p.Line("*Product: \"(" + model + ")\"");
    p.Line("*ModelName: \"" + model + "\"");
    // The PPD format allows at most 31 characters here; substr returns a shorter name whole.
    p.Line("*ShortNickName: \"" + model.substr(0, 31) + "\"");
    p.Line("*NickName: \"" + model + ", pelk4\"");
    p.Line("*PSVersion: \"(3010.000) 0\"");
    p.Line("*LanguageLevel: \"3\"");
    p.Line("*ColorDevice: False");
    p.Line("*DefaultColorSpace: Gray");
    p.Line("*FileSystem: False");
    p.Line("*Throughput: \"20\"");
    p.Line("*LandscapeOrientation: Plus90");
    p.Line("*TTRasterizer: Type42");
    p.Line("*cupsVersion: 2.4");
    p.Line("*cupsModelNumber: " + std::to_string(f.emulation));
    p.Line("*cupsManualCopies: False");
    p.Line("*cupsFilter: \"application/vnd.cups-raster 100 rastertopelk4\"");
    // DriverOfPpd compares the start of a line with this exact text, space and opening quote
    // included, so the two have to change together.
    p.Line(std::string("*pelk4Driver: \"") + f.driver + "\"");

    // 8-bit grey pages: the renderer halftones them with its own screens.
    p.Open("ColorModel", "Output Mode", "Gray", "10");
    p.Choice("ColorModel", "Gray", "Grayscale", "<</cupsColorSpace 18/cupsBitsPerColor 8/cupsColorOrder 0/cupsCompression 0>>setpagedevice");
    p.Close("ColorModel");

    Papers(p);

    // The default has to be one of the family's resolutions, as only those get a Choice.
    p.Open("Resolution", "Resolution", "600dpi", "20");
    for (int r : f.resolutions)
        p.Choice("Resolution", std::to_string(r) + "dpi", std::to_string(r) + " DPI",
                 "<</HWResolution[" + std::to_string(r) + " " + std::to_string(r) + "]>>setpagedevice");
    p.Close("Resolution");

    if (f.duplex) {
        p.Open("Duplex", "2-Sided Printing", "None", "20");
        p.Choice("Duplex", "None", "Off", "<</Duplex false>>setpagedevice");
        p.Choice("Duplex", "DuplexNoTumble", "Long Edge", "<</Duplex true/Tumble false>>setpagedevice");
        p.Choice("Duplex", "DuplexTumble", "Short Edge", "<</Duplex true/Tumble true>>setpagedevice");
        p.Close("Duplex");
    }

    // The keyword is both the choice's name and the header's MediaType string, which
    // ChoicesFromRaster looks up with FindMediaTypeByPpd.
    p.Open("MediaType", "Media Type", "Auto", "20");
    for (const caps::MediaType& t : caps::MediaTypes())
        p.Choice("MediaType", t.ppd, t.text, std::string("<</MediaType(") + t.ppd + ")>>setpagedevice");
    p.Close("MediaType");

    // The slot travels as its table code, not its name; ChoicesFromRaster compares MediaPosition
    // with the code of each source.
    p.Open("InputSlot", "Media Source", "Auto", "20");
    for (const caps::PaperSource& s : caps::PaperSources())
        p.Choice("InputSlot", s.ppd, s.text, "<</MediaPosition " + std::to_string(s.code) + ">>setpagedevice");
    p.Close("InputSlot");

    // Normal is 0, so a header field left at zero means normal darkness; DarknessOfDensity turns 1
    // and 2 into -100 and 100.
    p.Open("PrintDarkness", "Print Darkness", "Normal", "20");
    p.Choice("PrintDarkness", "Light", "Light", SetInteger(kDensityInteger, 1));
    p.Choice("PrintDarkness", "Normal", "Normal", SetInteger(kDensityInteger, 0));
    p.Choice("PrintDarkness", "Dark", "Dark", SetInteger(kDensityInteger, 2));
    p.Close("PrintDarkness");

    p.Open("TonerSave", "Toner Save", caps::TonerSaveKeyword(caps::TonerSave::Off), "20");
    p.Choice("TonerSave", caps::TonerSaveKeyword(caps::TonerSave::Off), "Off", SetInteger(kTonerSaveInteger, 0));
    p.Choice("TonerSave", caps::TonerSaveKeyword(caps::TonerSave::On), "On", SetInteger(kTonerSaveInteger, 1));
    p.Choice("TonerSave", caps::TonerSaveKeyword(caps::TonerSave::Printer), "Printer's Setting",
             SetInteger(kTonerSaveInteger, 2));
    p.Close("TonerSave");

    // Unlike the toner codes, the integer is the number of minutes itself, with 0 for Off.
    p.Open("PowerSave", "Power Save", caps::PowerSaveKeyword(0), "20");
    for (int m : caps::PowerSaveMinutes())
        p.Choice("PowerSave", caps::PowerSaveKeyword(m), m == 0 ? "Off" : "After " + std::to_string(m) + " Minutes",
                 SetInteger(kPowerSaveInteger, m));
    p.Close("PowerSave");

    p.Open("NUp", "Pages per Sheet (printer)", "1", "20");
    for (int n : caps::NumberUp()) p.Choice("NUp", std::to_string(n), std::to_string(n), SetInteger(kNumberUpInteger, n));
    p.Close("NUp");

    p.Line("*DefaultFont: Courier");
    p.Line("*Font Courier: Standard \"(002.004S)\" Standard ROM");
    p.Line("*% End of " + PpdFileName(f));
    return p.text;
}
