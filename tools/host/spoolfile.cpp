// Reading and writing spool files.
#include "tools/host/spoolfile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/bytes.h"
#include "core/pinfo.h"

namespace {

// The payload length a kind must have; -1: at least the size hint (write).
long RequiredLength(SpoolKind kind) {
    switch (kind) {
    case SpoolKind::StartDoc:
    case SpoolKind::Abort:
        return 4;
    case SpoolKind::Write:
        return -1;
    case SpoolKind::StartPage:
    case SpoolKind::EndPage:
    case SpoolKind::EndDoc:
    case SpoolKind::Close:
        return 0;
    case SpoolKind::UpdateSettings:
        return static_cast<long>(kPInfoWideSize);
    }
    // A kind byte read from a file can match no case above; Header turns this value into an
    // unknown-kind error.
    return -2;
}

}  // namespace

const char* SpoolKindName(SpoolKind kind) {
    switch (kind) {
    case SpoolKind::StartDoc: return "start document";
    case SpoolKind::Write: return "write";
    case SpoolKind::StartPage: return "start page";
    case SpoolKind::EndPage: return "end page";
    case SpoolKind::EndDoc: return "end document";
    case SpoolKind::Abort: return "abort";
    case SpoolKind::Close: return "close";
    case SpoolKind::UpdateSettings: return "update settings";
    }
    return "unknown";
}

// A payload of under four bytes gives 0, as for a page record; a write record would give its size
// hint here.
uint32_t SpoolRecord::Value() const { return payload.size() >= 4 ? GetLE32(payload.data()) : 0; }

// The position is kept as a number as well as in the message, so a handler need not parse the
// text.
SpoolFormatError::SpoolFormatError(uint64_t at, const std::string& what)
    : std::runtime_error("byte " + std::to_string(at) + ": " + what), offset(at) {}

// Takes the stream at the start of the file and leaves it at the first record. The stream must
// outlive the reader, and Next and Skip move it on from here.
SpoolReader::SpoolReader(std::istream& in, uint64_t size) : in_(in), size_(size) {
    uint8_t head[kSpoolHeaderBytes];
    in_.read(reinterpret_cast<char*>(head), sizeof head);
    // The count is tested first, so bytes that a short file never filled are not compared.
    if (static_cast<size_t>(in_.gcount()) < sizeof head || std::memcmp(head, kSpoolMagic, 4) != 0)
        throw SpoolFormatError(0, "not a spool file (no \"PK4J\" header)");
    const uint32_t version = GetLE32(head + 4);
    if (version != kSpoolVersion)
        throw SpoolFormatError(4, "spool file version " + std::to_string(version) +
                                      " (this host reads version 1)");
    at_ = kSpoolHeaderBytes;
}

// Names the start of the record, not the place where reading stopped.
void SpoolReader::PastTheEnd(SpoolKind kind, uint32_t length) const {
    throw SpoolFormatError(record_, std::string(SpoolKindName(kind)) + " record of " +
                                        std::to_string(length) + " bytes runs past the end of the file");
}

// Reads one record header and checks its length, leaving the stream at the payload. The caller
// must then consume exactly that many bytes and add them to at_, or the next header is read from
// the wrong place.
bool SpoolReader::Header(SpoolKind& kind, uint32_t& length) {
    record_ = at_;
    uint8_t head[kSpoolRecordHeaderBytes];
    in_.read(reinterpret_cast<char*>(head), sizeof head);
    const size_t got = static_cast<size_t>(in_.gcount());
    // No bytes at a record boundary is the normal end; a partial header is an error.
    if (got == 0) return false;
    if (got < sizeof head) throw SpoolFormatError(record_, "record header cut short by the end of the file");
    const long required = RequiredLength(static_cast<SpoolKind>(head[0]));
    if (head[0] < 1 || head[0] > 8 || required == -2)
        throw SpoolFormatError(record_, "unknown record kind " + std::to_string(head[0]));
    kind = static_cast<SpoolKind>(head[0]);
    length = GetLE32(head + 1);
    // Counted before the size check, so that size_ - at_ is what remains for the payload: in a
    // 20-byte file with a record at byte 8, at_ becomes 13 and a length of 8 is refused against
    // the 7 left.
    at_ += kSpoolRecordHeaderBytes;
    // With the size known a record past the end is named as such whatever
    // its length; otherwise a wrong length is refused before any reading.
    if (size_ != kUnknownSize && length > size_ - at_) PastTheEnd(kind, length);
    // Replay copies a whole wide block out of an update-settings payload without testing its size,
    // and relies on this check.
    if (required >= 0 && length != static_cast<uint64_t>(required))
        throw SpoolFormatError(record_, std::string(SpoolKindName(kind)) + " record of " +
                                            std::to_string(length) + " bytes (must be " +
                                            std::to_string(required) + ")");
    // Exactly 4 is allowed: a hint with no data after it.
    if (required == -1 && length < 4)
        throw SpoolFormatError(record_, "write record of " + std::to_string(length) +
                                            " bytes (a chunk holds at least its 4-byte size hint)");
    return true;
}

bool SpoolReader::Next(SpoolRecord& record) {
    SpoolKind kind;
    uint32_t length;
    if (!Header(kind, length)) return false;
    record.kind = kind;
    record.offset = record_;
    // A length read from the file is not trusted with memory before the
    // bytes arrive: the payload grows as it is read, 1 MiB at a time.
    constexpr size_t kStep = size_t(1) << 20;
    // Also puts a record whose payload was moved away back into a known state.
    record.payload.clear();
    size_t have = 0;
    // A 2.5 MiB payload takes three rounds of 1, 1 and 0.5 MiB; an empty one takes none.
    while (have < length) {
        const size_t want = std::min<size_t>(length - have, kStep);
        record.payload.resize(have + want);
        in_.read(reinterpret_cast<char*>(record.payload.data() + have), static_cast<std::streamsize>(want));
        have += static_cast<size_t>(in_.gcount());
        // Any short read ends in this error, so the loop cannot spin on a stream that gives
        // nothing more.
        if (have < record.payload.size()) PastTheEnd(kind, length);
    }
    at_ += length;
    return true;
}

// Passes over one record with the same header checks as Next, but without storing its payload.
bool SpoolReader::Skip() {
    SpoolKind kind;
    uint32_t length;
    if (!Header(kind, length)) return false;
    if (size_ != kUnknownSize) {
        // Header has already checked the length against the known size, so the seek stays within
        // it.
        in_.seekg(length, std::ios::cur);
    } else {
        // With no size to check against, the bytes are read and counted to find a record that is
        // cut short.
        in_.ignore(length);
        if (static_cast<uint64_t>(in_.gcount()) < length) PastTheEnd(kind, length);
    }
    at_ += length;
    return true;
}

// The vector is held by reference and must outlive the source, unchanged while it is in use. After
// the last record each call gives null.
SpoolRecordSource RecordsOf(const std::vector<SpoolRecord>& records) {
    return [&records, i = size_t(0)]() mutable -> const SpoolRecord* {
        return i < records.size() ? &records[i++] : nullptr;
    };
}

SpoolRecordSource RecordsOf(SpoolReader& reader) {
    // Each call overwrites this one record, so a returned pointer holds good only until the next
    // call. Copies of the source share both it and the reader's position.
    auto record = std::make_shared<SpoolRecord>();
    return [&reader, record]() -> const SpoolRecord* { return reader.Next(*record) ? record.get() : nullptr; };
}

std::vector<SpoolRecord> ParseSpoolFile(const std::vector<uint8_t>& bytes) {
    // A stream over the bytes themselves, without a copy.
    struct Bytes : std::streambuf {
        // Sets up reading only, with no seeking: Next works on this buffer, while Skip with a
        // known size would need a seek.
        explicit Bytes(const std::vector<uint8_t>& b) {
            // setg takes non-const pointers; the bytes are only read through them.
            char* p = const_cast<char*>(reinterpret_cast<const char*>(b.data()));
            setg(p, p, p + b.size());
        }
    } buffer(bytes);
    std::istream in(&buffer);
    SpoolReader reader(in, bytes.size());
    std::vector<SpoolRecord> records;
    // Reused for every record, its payload moved into the list each time. An error part way
    // throws, and no partial list is returned.
    SpoolRecord r;
    while (reader.Next(r)) records.push_back(std::move(r));
    return records;
}

SpoolWriter::SpoolWriter() : bytes_(std::begin(kSpoolMagic), std::end(kSpoolMagic)) {
    AppendLE(bytes_, kSpoolVersion, 4);
}

// Does not check the payload against its kind; one of the wrong length is written as given and
// refused by SpoolReader.
void SpoolWriter::Add(SpoolKind kind, const std::vector<uint8_t>& payload) {
    bytes_.push_back(static_cast<uint8_t>(kind));
    AppendLE(bytes_, static_cast<uint32_t>(payload.size()), 4);
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
}

void SpoolWriter::AddValue(SpoolKind kind, uint32_t value) {
    std::vector<uint8_t> payload;
    AppendLE(payload, value, 4);
    Add(kind, payload);
}

// Ten data bytes make a 14-byte payload, as the hint counts towards the record's length.
void SpoolWriter::AddData(uint32_t sizeHint, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> payload;
    AppendLE(payload, sizeHint, 4);
    payload.insert(payload.end(), data.begin(), data.end());
    Add(SpoolKind::Write, payload);
}

// An empty file gives an empty vector, which ParseSpoolFile then refuses for its missing header.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

