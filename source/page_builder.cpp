#include "source/page_builder.h"

struct PageBuilder::State {
    RecordSink sink;
};

PageBuilder::PageBuilder(RecordSink sink) : s_(std::make_unique<State>()) { s_->sink = std::move(sink); }
PageBuilder::~PageBuilder() = default;

SourceStatus PageBuilder::StartPage(uint32_t, uint32_t, PixelFormat, const PagePlacement&) {
    return SourceStatus::Fail(SourceCode::NotSupported, "the page builder is not supported yet");
}
SourceStatus PageBuilder::PushRow(const uint8_t*) {
    return SourceStatus::Fail(SourceCode::NotSupported, "the page builder is not supported yet");
}
SourceStatus PageBuilder::PushRows(const uint8_t*, size_t, uint32_t) {
    return SourceStatus::Fail(SourceCode::NotSupported, "the page builder is not supported yet");
}
SourceStatus PageBuilder::EndPage() {
    return SourceStatus::Fail(SourceCode::NotSupported, "the page builder is not supported yet");
}

SourceStatus DrawPageImage(const PageImage&, const PagePlacement&, const RecordSink&) {
    return SourceStatus::Fail(SourceCode::NotSupported, "drawing page images is not supported yet");
}
