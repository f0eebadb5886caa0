// Follows the job features' calls of the page pipeline (features/
// feature_pipeline.h): every page start, piece of page data, page end, spool
// page and tailer in order, optionally passed on to the real operations.
// Installed for the lifetime of the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "features/feature_pipeline.h"

struct PipelineCall {
    enum Kind { StartPage, SaveData, EndPage, StartPrinterPage, EndPrinterSheet, Tailer } kind;
    std::vector<uint8_t> data;  // SaveData
    uint32_t sizeHint = 0;      // SaveData
    int16_t originY = 0;        // SaveData, EndPage
    int16_t originX = 0;
    uint8_t endOfSheet = 0;     // EndPage
};

class PipelineRecorder {
public:
    // forward: pass every call on to the real pipeline as well.
    explicit PipelineRecorder(bool forward = false);
    ~PipelineRecorder();
    PipelineRecorder(const PipelineRecorder&) = delete;
    PipelineRecorder& operator=(const PipelineRecorder&) = delete;

    const std::vector<PipelineCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    // Results the recorded operations give back when not forwarding.
    uint16_t startResult = 1;
    uint16_t endResult = 1;
    // Called at every end of sheet (after forwarding), e.g. to mark the job
    // header as written.
    void (*onEndOfSheet)() = nullptr;

    // The sheets as their logical pages, each page as the concatenated bytes
    // of its data: one entry per started sheet.
    std::vector<std::vector<std::string>> Sheets() const;

private:
    friend struct PipelineRecorderHooks;
    std::vector<PipelineCall> calls_;
    bool forward_;
};
