// The spool file: a recorded job, replayed by `pelk4 render` and built by
// `pelk4 compose` (and by tests, byte by byte). Little-endian:
//
//   file   := "PK4J" u32 version (= 1) record*
//   record := u8 kind, u32 length, length bytes of payload
//
// Kinds and payloads: 1 start document (u32 job id), 2 write (one spool
// chunk: a 3356-byte PINFO, or a u32 size hint and display-list bytes),
// 3 start page, 4 end page, 5 end document (no payload), 6 abort (u32 count),
// 7 close (no payload), 8 update settings (a 3356-byte PINFO).
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

enum class SpoolKind : uint8_t {
    StartDoc = 1,
    Write = 2,
    StartPage = 3,
    EndPage = 4,
    EndDoc = 5,
    Abort = 6,
    Close = 7,
    UpdateSettings = 8,
};

inline constexpr char kSpoolMagic[4] = {'P', 'K', '4', 'J'};
inline constexpr uint32_t kSpoolVersion = 1;
inline constexpr size_t kSpoolHeaderBytes = 8;
inline constexpr size_t kSpoolRecordHeaderBytes = 5;

// The name of a kind ("start document", ...).
const char* SpoolKindName(SpoolKind kind);

struct SpoolRecord {
    SpoolKind kind;
    uint64_t offset;  // byte offset of the record's kind byte in the file
    std::vector<uint8_t> payload;
    // The u32 payload of a start-document or abort record.
    uint32_t Value() const;
};

// A malformed file: the byte offset at which it goes wrong and what is wrong.
class SpoolFormatError : public std::runtime_error {
public:
    SpoolFormatError(uint64_t offset, const std::string& what);
    uint64_t offset;
};

// Reads a spool file from a stream, one record at a time: only the record
// being read is held. Every refusal is a SpoolFormatError: a bad magic,
// version or kind, a payload whose length does not suit its kind, or a
// record that runs past the end.
class SpoolReader {
public:
    static constexpr uint64_t kUnknownSize = UINT64_MAX;
    // `size` is the length of the input when it is known (a regular file):
    // a record that would run past it is then refused before its payload
    // is read. Reads and checks the file header.
    explicit SpoolReader(std::istream& in, uint64_t size = kUnknownSize);
    // The next record; false at the end of the file.
    bool Next(SpoolRecord& record);
    // Checks the next record's header and passes over its payload (seeking
    // when the size is known); false at the end of the file.
    bool Skip();

private:
    // The next record's kind and payload length, checked; false at the end.
    bool Header(SpoolKind& kind, uint32_t& length);
    [[noreturn]] void PastTheEnd(SpoolKind kind, uint32_t length) const;

    std::istream& in_;
    uint64_t size_;
    uint64_t at_ = 0;      // offset of the next record
    uint64_t record_ = 0;  // offset of the record being read
};

// The records of a job, one at a time: the next record (valid until the next
// call), NULL at the end. May throw SpoolFormatError when it reads a file.
using SpoolRecordSource = std::function<const SpoolRecord*()>;
// The records of a vector, in order.
SpoolRecordSource RecordsOf(const std::vector<SpoolRecord>& records);
// The records of a reader, each read when it is asked for.
SpoolRecordSource RecordsOf(SpoolReader& reader);

// Checks the whole file and returns its records (SpoolReader over the bytes).
std::vector<SpoolRecord> ParseSpoolFile(const std::vector<uint8_t>& bytes);

// Builds a spool file.
class SpoolWriter {
public:
    SpoolWriter();
    void Add(SpoolKind kind, const std::vector<uint8_t>& payload = {});
    void AddValue(SpoolKind kind, uint32_t value);
    // A data chunk: the size hint, then the display-list bytes.
    void AddData(uint32_t sizeHint, const std::vector<uint8_t>& data);
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// A whole file (throws std::runtime_error naming the file on failure).
std::vector<uint8_t> ReadWholeFile(const std::string& path);
