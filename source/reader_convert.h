// The page source's own types and their plain-C forms of the document
// reader interface, both ways: the reader modules and the page source that
// loads them convert with the same functions.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "source/document_reader.h"
#include "source/page_source.h"

inline void ToReader(const SourceStatus& st, pelk4_reader_status* out) {
    out->code = static_cast<int32_t>(st.code);
    // Leaves room for the NUL; a longer message is cut at a byte count, which may fall inside a
    // multi-byte character.
    const size_t n = std::min(st.message.size(), sizeof out->message - 1);
    std::memcpy(out->message, st.message.data(), n);
    out->message[n] = '\0';
}

inline SourceStatus FromReader(const pelk4_reader_status& st) {
    // The number comes from across the C interface, so it is checked before the cast: 0 to 3 map
    // to the enum, and 4 or -1 become NotSupported, still a failure.
    const SourceCode code = st.code >= 0 && st.code <= static_cast<int32_t>(SourceCode::SinkFailed)
                                ? static_cast<SourceCode>(st.code)
                                : SourceCode::NotSupported;
    if (code == SourceCode::Ok) return {};
    // strnlen stops at the end of the array even if the reader left no NUL in it.
    return SourceStatus::Fail(code, std::string(st.message, strnlen(st.message, sizeof st.message)));
}

// Must stay the mirror of FromReader below: a field added to one only is silently lost on the way.
inline pelk4_reader_page ToReader(const SourcePageInfo& i) {
    pelk4_reader_page p{};
    p.number = i.number;
    p.width_pt = i.widthPt;
    p.height_pt = i.heightPt;
    p.pixel_width = i.pixelWidth;
    p.pixel_height = i.pixelHeight;
    p.xdpi = i.xdpi;
    p.ydpi = i.ydpi;
    p.document = i.document ? 1 : 0;
    p.hint_duplex = i.hints.duplex;
    p.hint_resolution = i.hints.resolution;
    p.hint_copies = i.hints.copies;
    return p;
}

inline SourcePageInfo FromReader(const pelk4_reader_page& p) {
    SourcePageInfo i;
    i.number = p.number;
    i.widthPt = p.width_pt;
    i.heightPt = p.height_pt;
    i.pixelWidth = p.pixel_width;
    i.pixelHeight = p.pixel_height;
    i.xdpi = p.xdpi;
    i.ydpi = p.ydpi;
    i.document = p.document != 0;
    i.hints.duplex = p.hint_duplex;
    i.hints.resolution = p.hint_resolution;
    i.hints.copies = p.hint_copies;
    return i;
}

// Areas, frame and resolution pass unchanged; only the enum and the flag change type.
inline pelk4_reader_target ToReader(const PageTarget& t) {
    pelk4_reader_target r{};
    r.resolution = t.resolution;
    r.area_width = t.areaWidth;
    r.area_height = t.areaHeight;
    r.frame_width = t.frameWidth;
    r.frame_height = t.frameHeight;
    r.fit = static_cast<uint8_t>(t.fit);
    r.auto_rotate = t.autoRotate ? 1 : 0;
    r.enlarge = t.enlarge;
    return r;
}

inline PageTarget FromReader(const pelk4_reader_target& r) {
    PageTarget t;
    t.resolution = r.resolution;
    t.areaWidth = r.area_width;
    t.areaHeight = r.area_height;
    t.frameWidth = r.frame_width;
    t.frameHeight = r.frame_height;
    // Values 0 to 2 are the known modes; a higher one, such as 3, falls back to Auto rather than
    // becoming an enum value no code handles.
    t.fit = r.fit <= static_cast<uint8_t>(FitMode::NoScale) ? static_cast<FitMode>(r.fit) : FitMode::Auto;
    t.autoRotate = r.auto_rotate != 0;
    t.enlarge = r.enlarge;
    return t;
}
