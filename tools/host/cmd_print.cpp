// pelk4 print DOCUMENT... -o OUT: prints documents (PDF, CUPS and PWG raster,
// PBM, PGM, PNG page images) through the renderer, page by page as they are
// read: the page source draws each page into display-list records for its
// place on the paper, and the print-job library feeds them through the
// spooler edition, the printer stream going to OUT (docs/documents.md).
// `--job FILE` records the job as a spool file while it prints.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "printjob/paper.h"
#include "printjob/print_job.h"
#include "source/page_source.h"
#include "tools/host/command.h"
#include "tools/host/output_file.h"
#include "tools/host/render_job.h"
#include "tools/host/spoolfile.h"

namespace {

// Option texts stay empty when not given, which lets Settings tell "not given" from a value and
// leave the JobSettings default alone. The struct extends RenderOptions, so the same object can be
// handed to RenderJob when the job is replayed.
struct PrintArgs : RenderOptions {
    std::vector<std::string> documents;
    std::string job;  // also keep the spool file
    std::string resolution, paper, custom, copies, duplex, nup, nupOrder, density, pages;
    int reverse = 0, poster = 0, posterOverlap = 0;
    std::string orientation = "portrait";
    bool rotate180 = false, booklet = false, border = false, tonerSave = false, fit = false, noScale = false,
         quiet = false;
    std::vector<std::string> set;  // FIELD=VALUE
};

// Splits failures in two: a job that was started and could not be done gives kExitRefused, and any
// status not named here falls to kExitBadInput. A new JobStatus value would therefore count as bad
// input until it gets a case.
int ExitStatus(JobStatus s) {
    switch (s) {
        case JobStatus::Ok: return kExitOk;
        case JobStatus::Refused:
        case JobStatus::PageFailed:
        case JobStatus::WriteFailed: return kExitRefused;
        default: return kExitBadInput;
    }
}

// The job's settings from the options; false with *error set.
bool Settings(const PrintArgs& a, JobSettings* s, std::string* error) {
    // These options share one form, a name and a text that SetJobOption parses. The first one it
    // turns down ends the run, so the order here decides which error is reported when several are
    // wrong.
    const std::pair<const char*, const std::string*> named[] = {
        {"resolution", &a.resolution}, {"paper", &a.paper}, {"copies", &a.copies}, {"nup", &a.nup},
        {"nup-order", &a.nupOrder}, {"density", &a.density}, {"pages", &a.pages},
    };
    for (const auto& [name, value] : named)
        if (!value->empty() && !SetJobOption(*s, name, *value, error)) return false;
    // Kept out of the table because the text may need translating before SetJobOption sees it.
    if (!a.duplex.empty()) {
        // The print-information codes are still taken: 0 the printer's
        // default, 1 long edge, 2 short edge, 3 one-sided.
        static const char* const kCodes[] = {nullptr, "long", "short", "none"};
        // "2" becomes "short", "0" becomes empty and so leaves the setting untouched, and "long"
        // or an unknown text such as "7" goes on unchanged for SetJobOption to judge. The null
        // entry at index 0 is not reached, since only '1' to '3' index the table.
        const std::string d = a.duplex == "0" ? "" : a.duplex.size() == 1 && a.duplex[0] >= '1' && a.duplex[0] <= '3'
                                                         ? kCodes[a.duplex[0] - '0']
                                                         : a.duplex;
        if (!d.empty() && !SetJobOption(*s, "duplex", d, error)) return false;
    }
    s->customPixels = a.custom;
    s->emulation = a.emulation;
    s->settingsFile = a.settings;
    // Written only when the option was given. The check in Setup lets through just two words, so
    // anything but "compact" here means "designed".
    if (!a.pclRows.empty()) s->pclRows = a.pclRows == "compact" ? 1 : 0;
    s->tonerSave = a.tonerSave;
    // With neither flag the choice is left to FitMode::Auto. Setup refuses both flags together, so
    // the order of the two tests does not matter.
    s->fit = a.fit ? FitMode::Fit : a.noScale ? FitMode::NoScale : FitMode::Auto;
    s->landscape = a.orientation == "landscape";
    s->rotate180 = a.rotate180;
    // The cast cannot meet a negative number: the range checks in Setup start at 0. The same holds
    // for posterOverlap and reverse below.
    s->poster = static_cast<uint32_t>(a.poster);
    s->posterOverlap = static_cast<uint32_t>(a.posterOverlap);
    s->booklet = a.booklet;
    s->reverse = static_cast<uint32_t>(a.reverse);
    s->border = a.border;
    for (const std::string& f : a.set) {
        // Splits at the first '=', so a value may hold further ones: "a=b=c" gives field "a" and
        // value "b=c". The field name is not looked up here.
        const size_t eq = f.find('=');
        // The comma expression stores the message and then returns false.
        if (eq == std::string::npos) return *error = "--set " + f + ": use FIELD=VALUE", false;
        s->fields.emplace_back(f.substr(0, eq), f.substr(eq + 1));
    }
    return true;
}

// The progress line: page n of m and pages per second, rewritten in place.
struct Progress {
    // Set by Print before the job starts; while false, every call returns at once.
    bool show = false;
    // True while an unfinished line stands on the terminal, so that whoever writes next knows a
    // newline is due.
    bool shown = false;
    void operator()(const JobProgress& p) {
        // Short jobs stay silent. A negative p.pages means the total is not known: then the line
        // starts at page 4, while a known total of 3 or less never shows one.
        if (!show || (p.pages >= 0 ? p.pages <= 3 : p.page <= 3)) return;
        // The first report may come with no measurable time passed, so the division is guarded.
        const double rate = p.seconds > 0 ? p.page / p.seconds : 0;
        // The leading carriage return moves back to the start of the line and no newline follows,
        // so each report overwrites the one before.
        if (p.pages >= 0)
            std::fprintf(stderr, "\rpelk4 print: page %u of %d (%.1f pages/s)", p.page, p.pages, rate);
        else
            std::fprintf(stderr, "\rpelk4 print: page %u (%.1f pages/s)", p.page, rate);
        shown = true;
    }
    // Ends the unfinished line on every way out of Print, unless Print has already done so and
    // cleared the flag.
    ~Progress() {
        if (shown) std::fputc('\n', stderr);
    }
};

// Runs in a fixed order: check the settings and inputs, open the source, open the outputs, print,
// commit the files, then replay if needed. Input faults are thus found before an output file is
// opened.
int Print(const PrintArgs& a) {
    JobSettings settings;
    std::string error;
    if (!Settings(a, &settings, &error)) {
        std::cerr << "pelk4 print: " << error << "\n";
        return kExitBadInput;
    }
    // All names are checked before the first document is opened, so a directory late in the list
    // does not stop a job half way.
    for (const std::string& document : a.documents) {
        const std::string refusal = RefuseDirectoryInput(document);
        if (!refusal.empty()) {
            std::cerr << "pelk4 print: " << refusal << "\n";
            return kExitBadInput;
        }
    }
    SourceStatus st;
    std::unique_ptr<PageSource> source = OpenDocuments(a.documents, &st);
    if (!source) {
        std::cerr << "pelk4 print: " << st.message << "\n";
        return kExitBadInput;
    }
    // Runs after Settings, so a name already present wins. front() is valid because DOCUMENT is a
    // required option.
    if (settings.documentName.empty()) settings.documentName = a.documents.front();

    // The frame-buffer edition and the call trace replay the recorded job
    // through `pelk4 render`'s code, so the job is recorded in memory first.
    const bool replay = a.edition != "spooler" || !a.trace.empty();
    std::vector<uint8_t> recorded;
    OutputFile spool, stream;
    JobOutput out;
    out.printerName = a.printer;
    out.portName = a.output == "-" ? "stdout" : a.output;
    // Opened before any page is drawn, so a bad path fails early. For a replay the stream stays
    // closed here, and a.output is left to RenderJob.
    if ((!a.job.empty() && !spool.Open(a.job, &error)) || (!replay && !stream.Open(a.output, &error))) {
        std::cerr << "pelk4 print: " << error << "\n";
        return kExitBadInput;
    }
    // The copy is asked for only when someone needs it: the replay, the spool file, or both at
    // once.
    if (replay || spool.IsOpen())
        out.spoolCopy = [&](const uint8_t* d, size_t n) {
            if (replay) recorded.insert(recorded.end(), d, d + n);
            // Without a spool file the callback reports success; with one, its result is that of
            // the file write.
            return !spool.IsOpen() || spool.Write(d, n);
        };
    // A replay only records in this pass, which is why out.write is left unset for it below.
    out.recordOnly = replay;
    if (!replay) out.write = [&stream](const uint8_t* d, size_t n) { return stream.Write(d, n); };
    Progress progress;
    // The line is drawn only when standard error is a terminal, so logs and pipes receive no
    // carriage returns.
    progress.show = !a.quiet && isatty(2);
    // The lambda holds a reference to progress, so the shown flag is set on this object. A copy
    // would keep its own flag and print its own newline when destroyed.
    const JobResult r = PrintDocument(*source, settings, out, [&progress](const JobProgress& p) { progress(p); });
    // Moves the error message below onto a fresh line; clearing the flag keeps the destructor from
    // adding a second newline.
    if (progress.shown && !r.ok()) std::fputc('\n', stderr), progress.shown = false;
    // A stream that could not be written is removed; one the renderer
    // failed part way is kept with the pages sent before the failure.
    if (r.status == JobStatus::WriteFailed) stream.Discard();
    int status = r.ok() ? kExitOk : ExitStatus(r.status);
    if (!r.ok()) std::cerr << "pelk4 print: " << r.message << "\n";
    // Both files are committed even after a failed job, if still open. A commit failure changes
    // only a status of success, so the exit status of the first failure is kept.
    for (OutputFile* f : {&stream, &spool}) {
        if (f->IsOpen() && !f->Commit(&error)) {
            std::cerr << "pelk4 print: " << error << "\n";
            if (status == kExitOk) status = kExitRefused;
        }
    }
    // Only a completely recorded job is replayed; otherwise the status of the recording is the
    // result.
    if (status != kExitOk || !replay) return status;
    return RenderJob(ParseSpoolFile(recorded), a);
}

// CLI11 writes the parsed values into the fields of *a after Setup has returned. The callback's
// copy of the shared pointer keeps them alive until then.
void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<PrintArgs>();
    a->command = "pelk4 print";
    a->jobName = "print";
    CLI::App* cmd = app.add_subcommand("print", "print documents (PDF, CUPS/PWG raster, PBM, PGM, PNG) through the renderer");
    cmd->add_option("DOCUMENT", a->documents, "documents to print ('-' = standard input)")->required();
    cmd->add_option("-o,--output", a->output, "printer stream to write ('-' = standard output)")->required();
    cmd->add_option("--paper", a->paper,
                    "paper: " + PaperNames() + ", a code 1..15 or WIDTHxHEIGHTmm (default: from the document)");
    cmd->add_option("--pages", a->pages, "pages to print, e.g. 1-3,7,10- (default: all)");
    cmd->add_option("--resolution", a->resolution, "dots per inch: 300, 600 or 1200 (default: the document's, else 600)");
    cmd->add_option("--copies", a->copies, "copies 1..999");
    cmd->add_option("--duplex", a->duplex, "two-sided printing: none, long or short (edge)");
    cmd->add_option("--nup", a->nup, "pages per sheet: 1, 2, 4, 9, 16");
    cmd->add_option("--nup-order", a->nupOrder, "order of the pages on a sheet 0..3");
    cmd->add_flag("--toner-save", a->tonerSave, "save toner (lighter print)");
    cmd->add_option("--density", a->density, "print density 1 (light) .. 5 (dark)");
    cmd->add_flag("--fit", a->fit, "scale every page to the paper's printable area (the default for documents)");
    cmd->add_flag("--no-scale", a->noScale, "print pages at their own size, centred");
    cmd->add_flag("-q,--quiet", a->quiet, "no progress line");
    cmd->add_option("--emulation", a->emulation, "printer language: emulation code 0..5")->check(CLI::Range(0, 5));
    cmd->add_option("--custom", a->custom, "custom page size WIDTHxHEIGHT in pixels (paper 15)");
    cmd->add_option("--orientation", a->orientation, "portrait or landscape")
        ->check(CLI::IsMember({"portrait", "landscape"}));
    cmd->add_flag("--rotate180", a->rotate180, "turn every page by 180 degrees");
    cmd->add_option("--poster", a->poster, "poster of n x n sheets (2..6)")->check(CLI::Range(0, 600));
    cmd->add_option("--poster-overlap", a->posterOverlap, "overlap of poster tiles in rows")->check(CLI::Range(0, 65535));
    cmd->add_flag("--booklet", a->booklet, "booklet printing");
    cmd->add_option("--reverse", a->reverse, "0 normal, 1 reverse, 2 odd sheets, 3 even sheets")->check(CLI::Range(0, 3));
    cmd->add_flag("--border", a->border, "page borders");
    cmd->add_option("--set", a->set, "any print-information field: FIELD=VALUE (repeatable)");
    cmd->add_option("--job", a->job, "also write the job as a spool file");
    cmd->add_option("--edition", a->edition, "edition to load")->check(CLI::IsMember({"spooler", "framebuffer"}));
    auto* rows = cmd->add_option("--pcl-rows", a->pclRows, "PCL5e rows: designed (default) or compact")
                     ->check(CLI::IsMember({"designed", "compact"}));
    // Refused together with --pcl-rows.
    cmd->add_option("--settings", a->settings, "settings INI file of the utility module")->excludes(rows);
    cmd->add_option("--printer", a->printer, "printer name (default pelk4)");
    cmd->add_option("--trace", a->trace, "list every call ('-' = standard error)");
    // Both options are looked up by name, so this line has to come after the two are added.
    cmd->get_option("--fit")->excludes("--no-scale");
    // Runs during parsing, once the options hold their values. It captures status by reference, so
    // the caller's variable must outlive the parse.
    cmd->callback([a, &status] { status = Print(*a); });
}

// Its constructor runs before main and is the only link between this command and the program.
const CommandRegistrar registrar(Setup);

}  // namespace
