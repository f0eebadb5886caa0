// Replaying spool files through the frame-buffer edition's exports.
#include "tools/host/replay_fb.h"

#include <algorithm>
#include <cstring>

#include "core/bytes.h"
#include "tools/host/pinfo_convert.h"

namespace {

constexpr uint32_t kMaxDataCall = 65535;  // the data call takes a 16-bit length

struct FbReplay {
    const FbExports& x;
    const std::string& printer;
    const std::string& port;
    const ReplayLine& trace;
    const ReplayLine& report;
    void* job = nullptr;
    uint32_t page = 0;
    bool ended = false;
    bool pageOpen = false;  // a start-page block not yet followed by its end
    uint32_t nextId = 0;    // of the last start-document record
    uint32_t id = 0;        // of the open document
    int outOfOrder = 0;     // records that came while they could not be played

    // Ends a job the file does not end: aborted, so that nothing of it is
    // printed as if it were whole, and released with everything it stored.
    // The call is the host's, not the file's: reported, not traced.
    void AbortOpenJob() {
        x.Abort(job, 0, 0, 0, 0, 0);
        ended = true;
        pageOpen = false;
    }

    // A 3356-byte chunk: start of document, start of page, or ignored.
    bool Block(const SpoolRecord& r) {
        PINFO_W wide;
        std::memcpy(&wide, r.payload.data(), sizeof wide);
        PINFO_A block = PInfoToAnsi(wide, printer, port);
        if (PInfoIsStartDoc(wide.ulFlags)) {
            // One document at a time: one still open is aborted first.
            if (job != nullptr && !ended) {
                report("the start-document block at byte " + std::to_string(r.offset) +
                       " comes while the document of job " + std::to_string(id) +
                       " is open: that job is aborted");
                AbortOpenJob();
                ++outOfOrder;
            }
            trace("DrvFBStartDoc");
            ended = false;
            page = 0;
            id = nextId;
            job = x.StartDoc(0, 0, 0, 0, PInfoDocName(wide).c_str(), &block);
            return job != nullptr && (wide.ulFlags & kPInfoFailWriteBit) == 0;
        }
        if (PInfoIsStartPage(wide.ulFlags)) {
            trace("DrvFBStartPage");
            pageOpen = job != nullptr && !ended;
            return x.StartPage(job, 0, 0, 0, 0, &block) != 0;
        }
        trace("print information block ignored");
        return true;
    }

    // A data chunk: its size hint and bytes, in calls of at most 65535
    // bytes whose hints count what is still to come, so that nothing is cut.
    bool Data(const SpoolRecord& r) {
        if (r.payload.size() < 4) return false;
        const uint32_t hint = GetLE32(r.payload.data());
        const uint8_t* data = r.payload.data() + 4;
        size_t left = r.payload.size() - 4;
        bool ok = true;
        do {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(left, kMaxDataCall));
            const uint32_t rest = static_cast<uint32_t>(left - n);
            trace("DrvFBWritePrinter " + std::to_string(n) + " bytes");
            ok = x.WritePrinter(job, n, hint + rest, 0, 0, data) != 0 && ok;
            data += n;
            left -= n;
        } while (left != 0);
        return ok;
    }

    bool Play(const SpoolRecord& r) {
        switch (r.kind) {
        case SpoolKind::StartDoc:
            trace("start document: the edition starts with the print information block");
            nextId = r.Value();
            return true;
        case SpoolKind::Write:
            return r.payload.size() == kPInfoWideSize ? Block(r) : Data(r);
        case SpoolKind::StartPage:
            trace("start page: pages start with their print information blocks");
            return true;
        case SpoolKind::EndPage:
            trace("DrvFBEndPage " + std::to_string(page + 1));
            pageOpen = false;
            return x.EndPage(job, ++page, 0, 0, 0, 0) != 0;
        case SpoolKind::EndDoc:
            trace("DrvFBEndDoc");
            ended = true;
            pageOpen = false;
            return x.EndDoc(job, 0, 0, 0, 0, 0) != 0;
        case SpoolKind::Abort:
            trace("DrvFBAbort " + std::to_string(r.Value()));
            ended = true;
            pageOpen = false;
            return x.Abort(job, r.Value(), 0, 0, 0, 0) != 0;
        case SpoolKind::Close: {
            // The edition has no close: a document still open is ended here,
            // as the spooler edition's close ends it.
            bool ok = true;
            if (job != nullptr && !ended) {
                trace("close: the document is still open; DrvFBEndDoc");
                ok = x.EndDoc(job, 0, 0, 0, 0, 0) != 0;
            } else {
                trace("close: the job ended with the document");
            }
            job = nullptr;
            ended = false;
            pageOpen = false;
            return ok;
        }
        case SpoolKind::UpdateSettings: {
            PINFO_W wide;
            std::memcpy(&wide, r.payload.data(), sizeof wide);
            PINFO_A block = PInfoToAnsi(wide, printer, port);
            trace("DrvFBUpdatePInfo");
            return x.UpdatePInfo(job, 0, 0, 0, 0, &block) != 0;
        }
        }
        return false;
    }
};

}  // namespace

int ReplayFrameBuffer(const SpoolRecordSource& next, const FbExports& x,
                      const std::string& printer, const std::string& port,
                      const ReplayLine& trace, const ReplayLine& report) {
    FbReplay replay{x, printer, port, trace, report};
    int refused = 0;
    RefusalReport refusals(report);
    try {
        while (const SpoolRecord* r = next()) {
            if (r->kind == SpoolKind::StartDoc) refusals.StartJob();
            refusals.Clear();
            const bool ok = replay.Play(*r);
            trace(ok ? "  = 1" : "  = 0");
            if (!ok) {
                ++refused;
                refusals.Refused(std::string("the frame-buffer edition refused the ") + SpoolKindName(r->kind) +
                                 " record at byte " + std::to_string(r->offset));
            }
        }
    } catch (const SpoolFormatError&) {
        if (replay.job != nullptr && !replay.ended) replay.AbortOpenJob();
        throw;
    }
    if (replay.job != nullptr && !replay.ended) {
        // A file cut short: the job is incomplete, and is not printed as whole.
        report(std::string("the spool file ends inside ") + (replay.pageOpen ? "a page" : "the document") +
               " of job " + std::to_string(replay.id) + ": the job is aborted");
        replay.AbortOpenJob();
        ++refused;
    }
    return refused + replay.outOfOrder;
}
