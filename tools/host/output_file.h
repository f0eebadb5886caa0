// The host's outputs and inputs, in one place.
//
// OutputFile writes every output of `pelk4` (printer streams, page images,
// listings, traces, spool files) whole or not at all: a regular file is
// written to a new temporary file beside it (same folder, created with
// O_EXCL under a unique name) and renamed onto its name only when every
// write and the close succeeded; on failure, or when the writer is dropped
// without Commit, the temporary file is removed and the target is left as
// it was. Renders writing one path at once thus each leave a whole file,
// the last one renamed winning. "-" is standard output: its writes and its
// final flush are checked. A target that exists and is not a regular file
// (a terminal, /dev/null, a FIFO) is written in place, as nothing can be
// renamed onto it.
//
// The input helpers refuse a directory given as an input in one line, and
// read whole inputs up to a limit, so that no input (a device that never
// ends, a pipe fed for ever) grows the memory without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Opens the output ("-" = standard output); false with *error set
    // ("cannot create PATH (reason)").
    bool Open(const std::string& path, std::string* error);
    bool IsOpen() const { return fd_ >= 0; }
    // Buffered; false once any write has failed (the failure sticks).
    bool Write(const void* data, size_t bytes);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Failed() const { return failed_; }
    // Writes what is buffered; false on failure.
    bool Flush();
    // Finishes the output: flushes, closes and renames a temporary file
    // onto the target. False with *error set ("cannot write PATH (reason)")
    // when anything failed; the temporary file is then removed.
    bool Commit(std::string* error);
    // Gives the output up: a temporary file is removed, the target untouched.
    void Discard();

private:
    bool WriteOut(const char* data, size_t bytes);

    std::string path_;    // the output as named
    std::string target_;  // the file a temporary file is renamed onto
    std::string temp_;  // the temporary file beside it; empty when written in place
    int fd_ = -1;
    bool failed_ = false;
    int errno_ = 0;  // of the first failure
    std::vector<char> buffer_;
};

// Writes a whole output at once through an OutputFile; false with *error set.
bool WriteOutputFile(const std::string& path, const void* data, size_t bytes, std::string* error);

// Checks an input path before it is read: "" when it may be read, else the
// one-line refusal ("PATH is a directory"). Missing files are left to the
// reader, which names them in its own words.
std::string RefuseDirectoryInput(const std::string& path);


// Reads the whole input ("-" = standard input) into *bytes, refusing more
// than `limit` bytes; false with *error set ("PATH is a directory", "cannot
// read PATH (reason)", "PATH holds more than LIMIT bytes").
bool ReadInputFile(const std::string& path, size_t limit, std::vector<uint8_t>* bytes, std::string* error);
