/*
 * Drives a print job through the renderer library, from the start of the document to its close.
 * PrintDocument pulls pages from a source, starts the job at the first selected page and sends
 * each selected page through PrintPage. Within a page, records flow from the source through the
 * sink into the renderer, whose printer stream comes back through WriteCb and goes to the caller's
 * function or file descriptor. The same calls and data are recorded in the spool copy, and a job
 * that is only recorded leaves the renderer out. Failures are kept in the shared State until a
 * page or job result reports them.
 */
#include "printjob/print_job.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/bytes.h"
#include "core/page_fault.h"
#include "platform/platform.h"
#include "printjob/pinfo_fields.h"
#include "printjob/renderer_library.h"

namespace {

constexpr uint32_t kPInfoStartPage = 0x8000;
constexpr size_t kPInfoBytes = 3356;
// The printer stream is written to a file descriptor in blocks of this size.
constexpr size_t kOutBlockBytes = size_t{1} << 18;

// Spool-file record kinds (the host's job recording).
enum : uint8_t { kSpoolStartDoc = 1, kSpoolWrite = 2, kSpoolStartPage = 3, kSpoolEndPage = 4, kSpoolEndDoc = 5,
                 kSpoolAbort = 6, kSpoolClose = 7 };

// The renderer's module-wide state allows one job at a time.
std::mutex& RendererLock() {
    // A function-local static is built on first use, so a job started during static initialization
    // finds it ready.
    static std::mutex m;
    return m;
}

JobResult Result(JobStatus s, uint32_t page, std::string message) { return JobResult{s, page, 0, std::move(message)}; }

// The N-up cell margins of the renderer (features/nup): mX, mY at 600 dpi,
// halved at 300 dpi.
void CellMargins(uint32_t nup, int paper, uint32_t dpi, int32_t* mx, int32_t* my) {
    // Example: a printable width of 4800 at 4-up gives 4800 / 86.55 = 55.46, cut to 55, and 27 at
    // 300 dpi. Any count other than 4 and 9 takes the last factor, which ComputeTarget needs for
    // 16. A custom paper has no printable size in the table, so both its margins are 0.
    const double fx = nup == 4 ? 1 / 86.55 : nup == 9 ? 1 / 147.75 : 1 / 101.28;
    const double fy = nup == 4 ? 1 / 90.86 : nup == 9 ? 1 / 151.42 : 1 / 101.7;
    const PaperPixels p = PrintablePaperPixels(paper, 600);
    *mx = static_cast<int32_t>(p.width * fx);
    *my = static_cast<int32_t>(p.height * fy);
    if (dpi == 300) *mx >>= 1, *my >>= 1;
}

}  // namespace

// Everything one job holds, shared by the callbacks, the record sink and PrintJob's methods. The
// lock is the first member: constructing a State waits until the previous job has closed, and
// destruction releases it last. As a std::mutex belongs to the thread that took it, a job must be
// closed on the thread that started it, and that thread must not start a second job before then.
// The sink and the lambdas keep this object's address, so it must not move.
struct PrintJob::State {
    std::unique_lock<std::mutex> lock{RendererLock()};
    ResolvedJob job;
    JobOutput out;
    RendererLibrary lib;
    JobSettingsFile settings;
    PkPrinterSink printerSink{};
    HANDLE printer = nullptr;
    // The renderer's document, as opposed to the platform's printer above. For a job that is only
    // recorded it is just a non-null mark, which is not passed to the renderer.
    HANDLE handle = nullptr;
    bool registered = false, docOpen = false, pageOpen = false, ended = false;
    // Once set, these two stay set for the rest of the job.
    bool writeFailed = false, spoolFailed = false;
    std::string writeError;
    std::vector<uint8_t> pinfo, payload;
    std::vector<uint8_t> outHeld;  // printer stream not yet written to out.fd
    RecordSink sink;
    uint32_t pages = 0;     // pages begun
    uint32_t printed = 0;   // pages ended
    JobResult pageFailure;  // the first refusal within the open page
    PAGEFAULT fault{};      // the first page the renderer reported it could not print

    // Notes the renderer's account of a refused call (the page and the
    // cause it leaves as the last error); true when it gave one.
    bool Refused() {
        PAGEFAULT f{};
        // When the last error holds no page fault, an earlier one still counts as the account. The
        // first fault is kept for the whole job, unlike pageFailure, which BeginPage clears.
        if (!DecodePageFault(GetLastError(), &f)) return fault.usCause != kFaultNone;
        if (fault.usCause == kFaultNone) fault = f;
        return true;
    }
    // A refusal's result: the page the renderer could not print, else `r`.
    JobResult Explain(JobResult r) const {
        if (fault.usCause == kFaultNone) return r;
        // Causes that PageFaultRefusal accepts give the status Refused with the full report; the
        // others count as a failure of that page.
        if (PageFaultRefusal(fault.usCause)) return Result(JobStatus::Refused, fault.ulPage, PageFaultReport(fault));
        return Result(JobStatus::PageFailed, fault.ulPage,
                      "page " + std::to_string(fault.ulPage) + ": " + PageFaultText(fault.usCause));
    }
    PageTarget target;

    // The printer stream, from the platform's printer sink.
    static State* Of(void* c) { return static_cast<State*>(c); }
    static bool Ok(void*) { return true; }
    static bool StartDocCb(void*, const char*, const char*) { return true; }
    static void CloseCb(void*) {}
    static bool WriteCb(void* c, const void* data, DWORD bytes) {
        State* s = Of(c);
        // After a failure further data is refused, so that nothing is written behind a gap in the
        // stream.
        if (s->writeFailed) return false;
        // The caller's function takes precedence over the descriptor and gets each piece at once,
        // without gathering.
        if (s->out.write) {
            if (!s->out.write(static_cast<const uint8_t*>(data), bytes)) s->writeFailed = true;
            return !s->writeFailed;
        }
        // The renderer sends its stream in pieces of a few KiB; they are
        // gathered and written in large blocks (at the end of every page and
        // of the job at the latest), so a page costs a few system calls.
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Held data goes out before the new piece would pass the block size, which keeps the
        // order: with 260000 bytes held, a piece of 4096 makes 264096 > 262144, so the 260000 are
        // written and the 4096 held.
        if (s->outHeld.size() + bytes > kOutBlockBytes && !s->FlushOut()) return false;
        // Nothing is held at this point: any held byte plus a piece this large exceeds the block
        // size and was flushed above. Writing directly therefore keeps the order.
        if (bytes >= kOutBlockBytes) return s->WriteFd(p, bytes);
        s->outHeld.insert(s->outHeld.end(), p, p + bytes);
        return true;
    }

    // write may take only part of the data, so the loop goes on from where it stopped. An
    // interrupted call is repeated; any other error, EAGAIN included, ends the stream, so the
    // descriptor should be a blocking one. A return of 0 counts as a failure too, since repeating
    // it could loop forever.
    bool WriteFd(const uint8_t* p, size_t left) {
        while (left > 0) {
            const ssize_t n = write(out.fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeFailed = true;
                writeError = n < 0 ? std::strerror(errno) : "nothing written";
                return false;
            }
            p += n;
            left -= size_t(n);
        }
        return true;
    }

    // Writes the gathered stream to the file descriptor.
    bool FlushOut() {
        if (outHeld.empty()) return !writeFailed;
        const bool ok = !writeFailed && WriteFd(outHeld.data(), outHeld.size());
        // The buffer is emptied even after a failure: part of it may already be out, and a second
        // attempt would repeat those bytes.
        outHeld.clear();
        return ok;
    }

    // Appends one record: the kind, the length as four bytes with the lowest first, then the data.
    // A block of 3356 bytes (0x0D1C) has the length bytes 1C 0D 00 00. A failure stops the
    // recording but is not returned here; StreamFailed reports it.
    void Spool(uint8_t kind, const uint8_t* data, size_t n) {
        if (!out.spoolCopy || spoolFailed) return;
        uint8_t head[5] = {kind, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        if (!out.spoolCopy(head, 5) || (n > 0 && !out.spoolCopy(data, n))) spoolFailed = true;
    }

    bool Write(const uint8_t* data, size_t n) {
        // Recorded before the renderer sees it, so the spool copy also holds a write that the
        // renderer then refuses.
        Spool(kSpoolWrite, data, n);
        if (out.recordOnly) return true;
        DWORD written = 0;
        // Clears the last error so that Refused cannot mistake one left by an earlier call for the
        // cause of this refusal.
        SetLastError(ERROR_SUCCESS);
        if (lib.Spooler().WritePrinter(handle, const_cast<uint8_t*>(data), static_cast<DWORD>(n), &written)) return true;
        Refused();
        return false;
    }

    // A call without data, recorded; true when the renderer took it.
    bool Call(uint8_t kind, BOOL (*const SpoolerExports::*fn)(HANDLE)) {
        // The abort record carries four zero bytes; the other calls are recorded with length 0.
        if (kind == kSpoolAbort) {
            const uint8_t count[4] = {0, 0, 0, 0};
            Spool(kind, count, 4);
        } else {
            Spool(kind, nullptr, 0);
        }
        // Must come before lib is used, because Start does not load the library for a job that is
        // only recorded.
        if (out.recordOnly) return true;
        SetLastError(ERROR_SUCCESS);
        if ((lib.Spooler().*fn)(handle)) return true;
        Refused();
        return false;
    }

    // A chunk of page records: the size hint (0) and the records. A chunk of
    // a print information block's length would be taken for one, so it gets
    // a one-byte record that draws nothing.
    bool WriteRecords(const uint8_t* data, size_t n) {
        payload.clear();
        AppendLE(payload, 0, 4);
        payload.insert(payload.end(), data, data + n);
        // The length includes the size hint, so 3352 bytes of records are the case meant: 4 + 3352
        // = 3356, made 3357 by the extra byte.
        if (payload.size() == kPInfoBytes) payload.push_back(0x00);
        if (Write(payload.data(), payload.size())) return true;
        // Only the first failure of a page is kept; later refusals may just follow from it.
        if (pageFailure.ok())
            pageFailure = Explain(Result(JobStatus::Refused, pages, "page " + std::to_string(pages) + ": the renderer refused its data"));
        return false;
    }

    // Room in the renderer's display-list buffer for a chunk of records built
    // in place (one byte more for the record that may follow it, below);
    // NULL when the renderer has none now, or the job is only recorded.
    uint8_t* RecordRoom(size_t max) {
        if (out.recordOnly || writeFailed || spoolFailed) return nullptr;
        return static_cast<uint8_t*>(lib.Spooler().DataRoom(handle, static_cast<DWORD>(max + 1)));
    }

    // The chunk built at the room, handed over as WriteRecords hands over a
    // copy: the same bytes in the spool file, and the same chunk taken.
    bool PutRoom(uint8_t* room, size_t n) {
        // The room holds no size hint, hence n + 4 in the test. The added byte is the one
        // RecordRoom asked for beyond max, so n must not exceed the max given there.
        if (n + 4 == kPInfoBytes) room[n++] = 0x00;
        if (out.spoolCopy && !spoolFailed) {
            const uint32_t len = static_cast<uint32_t>(n + 4);
            // Joins the five-byte record head with the four zero bytes of the size hint, which len
            // counts. The spool copy thus matches what WriteRecords leaves, although WriteData
            // gets the records without the hint.
            const uint8_t head[9] = {kSpoolWrite, uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24), 0, 0, 0, 0};
            if (!out.spoolCopy(head, sizeof head) || !out.spoolCopy(room, n)) spoolFailed = true;
        }
        SetLastError(ERROR_SUCCESS);
        if (lib.Spooler().WriteData(handle, room, static_cast<DWORD>(n))) return true;
        Refused();
        if (pageFailure.ok())
            pageFailure = Explain(Result(JobStatus::Refused, pages, "page " + std::to_string(pages) + ": the renderer refused its data"));
        return false;
    }

    // The failure of the printer stream, when it has failed.
    bool StreamFailed(JobResult* r) const {
        // A stream failure replaces whatever is in *r, because a false from WriteCb can itself
        // make the renderer refuse a call, and the refusal would then hide the real cause. Without
        // a failure *r is left alone.
        if (!writeFailed && !spoolFailed) return false;
        *r = Result(JobStatus::WriteFailed, pages,
                    spoolFailed ? "cannot write the spool file" : "cannot write the printer stream" +
                                                                      (writeError.empty() ? "" : " (" + writeError + ")"));
        return true;
    }

    PageTarget ComputeTarget() const {
        const JobSettings& s = job.settings;
        PageTarget t;
        t.resolution = s.resolution;
        t.frameWidth = job.frameWidth;
        t.frameHeight = job.frameHeight;
        t.areaWidth = job.frameWidth;
        t.areaHeight = job.frameHeight;
        t.fit = s.fit;
        // Values up to 100 are a number of tiles, larger ones a percentage rounded up to whole
        // tiles: 150 gives (150 + 99) / 100 = 2, and 201 gives 3. A value of 0 becomes an
        // enlargement of 1.
        const uint32_t tiles = s.poster > 100 ? (s.poster + 99) / 100 : s.poster;
        t.enlarge = tiles == 0 ? 1 : tiles;
        if (s.nup == 2) {
            // The renderer's 2-up scale: each page in half the sheet, turned.
            const uint32_t m = s.resolution == 300 ? 32 : s.resolution == 1200 ? 128 : 64;
            const uint32_t pw = job.frameWidth, ph = job.frameHeight;
            const uint32_t L = std::max(pw, ph), S = std::min(pw, ph);
            // Percentages cut to whole numbers, the smaller of which fits both ways. A 4800 x 6800
            // frame at 600 dpi has m = 64, s1 = 467200 / 6800 = 68 and s2 = 327200 / 4800 = 68.
            // The area is then 4624 x 3264, its width taken from the frame's height because the
            // page is turned.
            const uint32_t s1 = (S - 2 * m) * 100 / L, s2 = (L / 2 - 2 * m) * 100 / S;
            const uint32_t scale = s1 >= s2 ? s2 : s1;
            t.areaWidth = scale * ph / 100;
            t.areaHeight = scale * pw / 100;
        } else if (s.nup == 4 || s.nup == 9 || s.nup == 16) {
            const uint32_t n = s.nup == 4 ? 2 : s.nup == 9 ? 3 : 4;
            int32_t mx = 0, my = 0;
            CellMargins(s.nup, job.paper.code, s.resolution, &mx, &my);
            // A cell less its margin on both sides: 4800 / 2 - 2 * 55 = 2290. The sum is signed
            // and held at 1 or more, so margins wider than a small cell cannot wrap round to a
            // huge size.
            t.areaWidth = static_cast<uint32_t>(std::max<int32_t>(1, int32_t(job.frameWidth / n) - 2 * mx));
            t.areaHeight = static_cast<uint32_t>(std::max<int32_t>(1, int32_t(job.frameHeight / n) - 2 * my));
        }
        return t;
    }

    // Ends the job in a fixed order, and also clears up after a Start that failed halfway, since
    // each step tests whether there is something to undo. The renderer's document closes first,
    // while WriteCb can still take its data; then the held stream is flushed, and only then do the
    // printer and its registration go. The lock comes last.
    void Close() {
        if (handle != nullptr) {
            Call(kSpoolClose, &SpoolerExports::Close);
            handle = nullptr;
        }
        FlushOut();
        if (printer != nullptr) {
            EndDocPrinter(printer);
            ClosePrinter(printer);
            printer = nullptr;
        }
        if (registered) {
            PkUnregisterPrinter(out.printerName.c_str());
            registered = false;
        }
        ended = true;
        // The next job may start once this one has put its settings back.
        settings.Release();
        if (lock.owns_lock()) lock.unlock();
    }
};

PrintJob::PrintJob(std::unique_ptr<State> s) : s_(std::move(s)) {}

PrintJob::~PrintJob() {
    // A job dropped without Finish is aborted, so the renderer's document and the lock are not
    // left behind.
    if (s_ && !s_->ended) Cancel();
}

// Sets up the job and sends the print information block, or returns null with *result saying why.
// The block is built first, so bad settings fail before anything is loaded. Failures before the
// printer is registered need no Close: destroying the State gives back the lock. Later ones call
// Close.
std::unique_ptr<PrintJob> PrintJob::Start(const ResolvedJob& job, const JobOutput& output, JobResult* result) {
    auto s = std::make_unique<State>();
    s->job = job;
    s->out = output;
    std::string error;
    if (!BuildPInfo(job, &s->pinfo, &error)) {
        *result = Result(JobStatus::BadInput, 0, error);
        return nullptr;
    }
    // The order matters to the || chain: the library is loaded only once the settings have been
    // prepared.
    if (!output.recordOnly && (!s->settings.Prepare("spooler", job.settings.emulation, job.settings.pclRows, job.settings.settingsFile, &error) ||
                               !s->lib.Load("spooler", &error))) {
        *result = Result(JobStatus::BadInput, 0, error);
        return nullptr;
    }
    s->printerSink = PkPrinterSink{s.get(), State::StartDocCb, State::Ok, State::WriteCb, State::Ok, State::Ok, State::CloseCb};
    DOC_INFO_1A doc{const_cast<char*>(job.settings.documentName.empty() ? "print" : job.settings.documentName.c_str()),
                    nullptr, const_cast<char*>("RAW")};
    if (!output.recordOnly &&
        (!(s->registered = PkRegisterPrinter(s->out.printerName.c_str(), s->out.portName.c_str(), &s->printerSink)) ||
         !OpenPrinterA(s->out.printerName.c_str(), &s->printer, nullptr) || StartDocPrinterA(s->printer, 1, &doc) == 0)) {
        s->Close();
        *result = Result(JobStatus::BadInput, 0, "cannot set up the printer " + s->out.printerName);
        return nullptr;
    }
    if (s->out.spoolCopy) {
        // The spool copy opens with these eight bytes, ahead of the first record. They bypass
        // Spool because they have neither kind nor length.
        const uint8_t head[8] = {'P', 'K', '4', 'J', 1, 0, 0, 0};
        if (!s->out.spoolCopy(head, sizeof head)) s->spoolFailed = true;
    }
    const uint8_t jobId[4] = {1, 0, 0, 0};
    s->Spool(kSpoolStartDoc, jobId, 4);
    s->handle = output.recordOnly ? HANDLE(s.get()) : s->lib.Spooler().StartDoc(s->printer, 1);
    if (s->handle == nullptr || !s->Write(s->pinfo.data(), s->pinfo.size())) {
        JobResult r = s->Explain(Result(JobStatus::Refused, 0, "the renderer refused the start of the document"));
        s->StreamFailed(&r);
        s->Close();
        *result = r;
        return nullptr;
    }
    // The lambdas hold the State's plain address, which stays the same when the unique_ptr moves
    // into the PrintJob below.
    State* st = s.get();
    s->sink = RecordSink([st](const uint8_t* data, size_t n) { return st->WriteRecords(data, n); },
                         [st](size_t max) { return st->RecordRoom(max); },
                         [st](uint8_t* room, size_t n) { return st->PutRoom(room, n); });
    s->target = s->ComputeTarget();
    *result = JobResult{};
    return std::unique_ptr<PrintJob>(new PrintJob(std::move(s)));
}

PageTarget PrintJob::NextPageTarget() const { return s_->target; }

const RecordSink& PrintJob::PageSink() const { return s_->sink; }

JobResult PrintJob::BeginPage() {
    State& s = *s_;
    if (s.ended || s.pageOpen) return Result(JobStatus::BadInput, s.pages, "no page can be started now");
    ++s.pages;
    // The page counts as open even if its start is refused, so EndPage or Cancel must follow
    // before anything else can be printed.
    s.pageOpen = true;
    s.pageFailure = JobResult{};
    // Each page start sends the document's block again with ulFlags replaced by this value. The
    // block sent by Start went out before the first change.
    SetPInfoNumber(s.pinfo, *FindPInfoField("ulFlags"), kPInfoStartPage);
    if (!s.Call(kSpoolStartPage, &SpoolerExports::StartPage) || !s.Write(s.pinfo.data(), s.pinfo.size()))
        s.pageFailure = s.Explain(Result(JobStatus::Refused, s.pages, "page " + std::to_string(s.pages) + ": the renderer refused its start"));
    JobResult r = s.pageFailure;
    s.StreamFailed(&r);
    return r;
}

JobResult PrintJob::EndPage() {
    State& s = *s_;
    if (!s.pageOpen) return Result(JobStatus::BadInput, s.pages, "no page is open");
    s.pageOpen = false;
    // The renderer is told of the end even when the page has already failed.
    const bool ok = s.Call(kSpoolEndPage, &SpoolerExports::EndPage);
    // Puts the finished page out before the result is made, so a write error shows in this page's
    // result and the page is not counted as printed.
    s.FlushOut();
    JobResult r = s.pageFailure;
    if (r.ok() && !ok) r = s.Explain(Result(JobStatus::Refused, s.pages, "page " + std::to_string(s.pages) + ": the renderer refused its end"));
    s.StreamFailed(&r);
    if (r.ok()) ++s.printed;
    r.pagesPrinted = s.printed;
    return r;
}

JobResult PrintJob::PrintPage(PageSource& source, uint32_t number) {
    JobResult r = BeginPage();
    if (!r.ok()) return r;
    const SourceStatus st = source.DrawPage(s_->target, s_->sink);
    JobResult end = EndPage();
    // SinkFailed means the sink turned the records down. The cause is then in pageFailure and
    // comes back through EndPage, so only the source's own failures are reported here, ahead of
    // any from the end of the page.
    if (!st.ok() && st.code != SourceCode::SinkFailed)
        return Result(st.code == SourceCode::BadInput ? JobStatus::BadInput : JobStatus::PageFailed, number,
                      "page " + std::to_string(number) + ": " + st.message);
    if (!end.ok()) {
        // The renderer names the page of the job; the caller's own number
        // stands for it in the result.
        if (end.status == JobStatus::PageFailed && s_->fault.ulPage == s_->pages)
            end.message = "page " + std::to_string(number) + ": " + PageFaultText(s_->fault.usCause);
        // With pages "5-", document page 5 is page 1 of the job, and the result says 5.
        end.page = number;
        return end;
    }
    return end;
}

JobResult PrintJob::Finish() {
    State& s = *s_;
    if (s.ended) return Result(JobStatus::BadInput, 0, "the job has ended");
    JobResult r;
    if (s.pageOpen) EndPage();
    if (!s.Call(kSpoolEndDoc, &SpoolerExports::EndDoc))
        r = s.Explain(Result(JobStatus::Refused, 0, "the renderer refused the end of the document"));
    // Close comes before the stream check because its last flush can still fail, and that must
    // reach the result.
    s.Close();
    s.StreamFailed(&r);
    r.pagesPrinted = s.printed;
    return r;
}

void PrintJob::Cancel() {
    State& s = *s_;
    if (s.ended) return;
    // Aborting does not drop printer data already gathered: Close still flushes it.
    if (s.handle != nullptr) s.Call(kSpoolAbort, &SpoolerExports::Abort);
    s.Close();
}

JobResult PrintDocument(PageSource& source, const JobSettings& settings, const JobOutput& output,
                        const ProgressCallback& progress) {
    const auto t0 = std::chrono::steady_clock::now();
    const int count = source.PageCount();
    const uint32_t lastNamed = LastPageNamed(settings.pages);
    // When the source knows its page count, a range beyond the end is refused before anything is
    // printed. A count of 0 or less is treated as unknown, leaves toSend at -1 and puts this check
    // off until after the last page.
    if (count > 0 && lastNamed > uint32_t(count))
        return Result(JobStatus::BadInput, 0, "pages " + std::to_string(lastNamed) + " and on are outside the document (" +
                                                  std::to_string(count) + (count == 1 ? " page)" : " pages)"));
    int toSend = -1;
    if (count > 0) {
        toSend = 0;
        for (uint32_t p = 1; p <= uint32_t(count); ++p) toSend += PageSelected(settings.pages, p) ? 1 : 0;
    }
    std::unique_ptr<PrintJob> job;
    JobResult r;
    SourcePageInfo info;
    SourceStatus st;
    uint32_t number = 0, sent = 0;
    while (source.NextPage(&info, &st)) {
        number = info.number;
        if (!PageSelected(settings.pages, number)) continue;
        // The job starts with the first selected page, so paper and resolution left open come from
        // that page and not from page 1. If no page is selected, no job is started and no output
        // is made.
        if (!job) {
            ResolvedJob resolved;
            std::string error;
            if (!ResolveJob(settings, info, &resolved, &error)) return Result(JobStatus::BadInput, number, error);
            job = PrintJob::Start(resolved, output, &r);
            if (!job) return r;
        }
        r = job->PrintPage(source, number);
        if (!r.ok()) {
            job->Cancel();
            r.pagesPrinted = sent;
            return r;
        }
        ++sent;
        if (progress) {
            const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            progress(JobProgress{sent, toSend, secs});
        }
    }
    // NextPage also returns false on an error, so st tells that from the end of the document. The
    // page that could not be read is the one after the last number seen.
    if (!st.ok()) {
        if (job) job->Cancel();
        JobResult bad = Result(JobStatus::BadInput, number + 1, st.message);
        bad.pagesPrinted = sent;
        return bad;
    }
    if (!job) {
        if (number == 0) return Result(JobStatus::BadInput, 0, "the document has no pages");
        return Result(JobStatus::BadInput, 0, "no page of the document (" + std::to_string(number) + " pages) is in the range");
    }
    // Reached only when the count was not known in advance. With "3-9" and five pages, pages 3 to
    // 5 have already been sent when the job is cancelled here.
    if (lastNamed > number) {
        job->Cancel();
        return Result(JobStatus::BadInput, 0, "pages " + std::to_string(lastNamed) + " and on are outside the document (" +
                                                  std::to_string(number) + " pages)");
    }
    r = job->Finish();
    return r;
}
