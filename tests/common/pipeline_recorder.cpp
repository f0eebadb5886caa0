/*
 * Replaces the global table of pipeline operations with static hooks that log each call and then
 * either pass it to the real table or return a preset result. The table holds plain function
 * pointers with no context argument, so the hooks find their recorder through one file-level
 * pointer. The constructor sets pointer and table and the destructor undoes both, so recorders
 * must not overlap in time.
 */
#include "tests/common/pipeline_recorder.h"

namespace {
PipelineRecorder* g_recorder = nullptr;
}

struct PipelineRecorderHooks {
    static PipelineRecorder& r() { return *g_recorder; }
    static void Add(PipelineCall c) { r().calls_.push_back(std::move(c)); }
    static PipelineCall Of(PipelineCall::Kind kind) {
        PipelineCall c;
        c.kind = kind;
        return c;
    }

    static uint16_t StartPage(PINFO* p) {
        // Logged before forwarding, so the call is on record whatever the real operation returns.
        Add(Of(PipelineCall::StartPage));
        return r().forward_ ? kFTR_RealPipeline.pfStartPage(p) : r().startResult;
    }
    static uint16_t SaveData(const uint8_t* pData, uint32_t cb, uint32_t hint, int16_t y,
                             int16_t x) {
        PipelineCall c = Of(PipelineCall::SaveData);
        // Only the low 16 bits of cb count as the length: 0x10004 records 4 bytes. The real
        // operation still gets cb unchanged.
        c.data.assign(pData, pData + (cb & 0xFFFF));
        c.sizeHint = hint;
        c.originY = y;
        c.originX = x;
        Add(std::move(c));
        return r().forward_ ? kFTR_RealPipeline.pfSaveData(pData, cb, hint, y, x) : 1;
    }
    static uint16_t EndPage(int16_t y, int16_t x, uint8_t end) {
        PipelineCall c = Of(PipelineCall::EndPage);
        c.originY = y;
        c.originX = x;
        c.endOfSheet = end;
        Add(std::move(c));
        uint16_t result = r().forward_ ? kFTR_RealPipeline.pfEndPage(y, x, end) : r().endResult;
        // The result is already fixed here, so the callback cannot change what the caller gets.
        if (end && r().onEndOfSheet) r().onEndOfSheet();
        return result;
    }
    static uint16_t StartPrinterPage() {
        Add(Of(PipelineCall::StartPrinterPage));
        return r().forward_ ? kFTR_RealPipeline.pfStartPrinterPage() : 1;
    }
    static uint16_t EndPrinterSheet() {
        Add(Of(PipelineCall::EndPrinterSheet));
        return r().forward_ ? kFTR_RealPipeline.pfEndPrinterSheet() : 1;
    }
    static void Tailer() {
        Add(Of(PipelineCall::Tailer));
        if (r().forward_) kFTR_RealPipeline.pfWriteTailer();
    }
};

PipelineRecorder::PipelineRecorder(bool forward) : forward_(forward) {
    g_recorder = this;
    xFTR_Pipeline = {PipelineRecorderHooks::StartPage, PipelineRecorderHooks::SaveData,
                     PipelineRecorderHooks::EndPage,   PipelineRecorderHooks::StartPrinterPage,
                     PipelineRecorderHooks::EndPrinterSheet, PipelineRecorderHooks::Tailer};
}

PipelineRecorder::~PipelineRecorder() {
    xFTR_Pipeline = kFTR_RealPipeline;
    g_recorder = nullptr;
}

std::vector<std::vector<std::string>> PipelineRecorder::Sheets() const {
    std::vector<std::vector<std::string>> sheets;
    std::string page;
    for (const PipelineCall& c : calls_) {
        switch (c.kind) {
            case PipelineCall::StartPage:
                sheets.emplace_back();
                page.clear();
                break;
            case PipelineCall::SaveData:
                page.append(c.data.begin(), c.data.end());
                break;
            case PipelineCall::EndPage:
                // An end with endOfSheet set adds no page. StartPage, SaveData "ab", EndPage(end
                // 0), EndPage(end 1) gives one sheet holding "ab".
                if (!c.endOfSheet && !sheets.empty()) sheets.back().push_back(page);
                page.clear();
                break;
            default:
                break;
        }
    }
    return sheets;
}
