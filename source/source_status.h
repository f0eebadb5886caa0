// The result of a page-source operation: what went wrong, in one line a user
// can read, and of which kind, so that a front end can tell bad input (exit
// status 2) from a sink that refused the records (a failed job).
#pragma once

#include <string>

enum class SourceCode : unsigned char {
    Ok,
    BadInput,      // the document is damaged, encrypted, empty, truncated or inconsistent
    NotSupported,  // a document or a feature the page source does not read
    SinkFailed,    // the record sink refused a chunk
};

struct SourceStatus {
    SourceCode code = SourceCode::Ok;
    std::string message;  // empty when Ok

    bool ok() const { return code == SourceCode::Ok; }
    static SourceStatus Fail(SourceCode c, std::string m) { return SourceStatus{c, std::move(m)}; }
};
