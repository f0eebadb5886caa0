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
    void* job = nullptr;
    uint32_t page = 0;
    bool ended = false;

    // A 3356-byte chunk: start of document, start of page, or ignored.
    bool Block(const SpoolRecord& r) {
        PINFO_W wide;
        std::memcpy(&wide, r.payload.data(), sizeof wide);
        PINFO_A block = PInfoToAnsi(wide, printer, port);
        if (PInfoIsStartDoc(wide.ulFlags)) {
            if (job != nullptr) return false;  // one document per job
            trace("DrvFBStartDoc");
            job = x.StartDoc(0, 0, 0, 0, PInfoDocName(wide).c_str(), &block);
            return job != nullptr && (wide.ulFlags & kPInfoFailWriteBit) == 0;
        }
        if (PInfoIsStartPage(wide.ulFlags)) {
            trace("DrvFBStartPage");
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
            return true;
        case SpoolKind::Write:
            return r.payload.size() == kPInfoWideSize ? Block(r) : Data(r);
        case SpoolKind::StartPage:
            trace("start page: pages start with their print information blocks");
            return true;
        case SpoolKind::EndPage:
            trace("DrvFBEndPage " + std::to_string(page + 1));
            return x.EndPage(job, ++page, 0, 0, 0, 0) != 0;
        case SpoolKind::EndDoc:
            trace("DrvFBEndDoc");
            ended = true;
            return x.EndDoc(job, 0, 0, 0, 0, 0) != 0;
        case SpoolKind::Abort:
            trace("DrvFBAbort " + std::to_string(r.Value()));
            ended = true;
            return x.Abort(job, r.Value(), 0, 0, 0, 0) != 0;
        case SpoolKind::Close:
            trace("close: the job ended with the document");
            job = nullptr;
            return true;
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
    FbReplay replay{x, printer, port, trace};
    int refused = 0;
    RefusalReport refusals(report);
    try {
        while (const SpoolRecord* r = next()) {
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
        if (replay.job != nullptr && !replay.ended) {
            x.Abort(replay.job, 0, 0, 0, 0, 0);
        }
        throw;
    }
    if (replay.job != nullptr && !replay.ended) {
        report("the job was not ended; ending it");
        x.EndDoc(replay.job, 0, 0, 0, 0, 0);
    }
    return refused;
}
