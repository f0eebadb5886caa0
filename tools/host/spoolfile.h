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

// Checks the whole file and returns its records; throws SpoolFormatError on
// a bad magic, version or kind, a payload whose length does not suit its
// kind, or a record that runs past the end.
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

// Whole files (throw std::runtime_error naming the file on failure).
std::vector<uint8_t> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
