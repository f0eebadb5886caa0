// Reading and writing spool files.
#include "tools/host/spoolfile.h"

#include <cstring>
#include <fstream>
#include <iterator>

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

uint32_t SpoolRecord::Value() const { return payload.size() >= 4 ? GetLE32(payload.data()) : 0; }

SpoolFormatError::SpoolFormatError(uint64_t at, const std::string& what)
    : std::runtime_error("byte " + std::to_string(at) + ": " + what), offset(at) {}

std::vector<SpoolRecord> ParseSpoolFile(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kSpoolHeaderBytes || std::memcmp(bytes.data(), kSpoolMagic, 4) != 0)
        throw SpoolFormatError(0, "not a spool file (no \"PK4J\" header)");
    uint32_t version = GetLE32(bytes.data() + 4);
    if (version != kSpoolVersion)
        throw SpoolFormatError(4, "spool file version " + std::to_string(version) +
                                      " (this host reads version 1)");
    std::vector<SpoolRecord> records;
    size_t at = kSpoolHeaderBytes;
    while (at < bytes.size()) {
        if (bytes.size() - at < kSpoolRecordHeaderBytes)
            throw SpoolFormatError(at, "record header cut short by the end of the file");
        uint8_t kind = bytes[at];
        long required = RequiredLength(static_cast<SpoolKind>(kind));
        if (kind < 1 || kind > 8 || required == -2)
            throw SpoolFormatError(at, "unknown record kind " + std::to_string(kind));
        SpoolKind k = static_cast<SpoolKind>(kind);
        uint64_t length = GetLE32(bytes.data() + at + 1);
        size_t start = at + kSpoolRecordHeaderBytes;
        if (length > bytes.size() - start)
            throw SpoolFormatError(at, std::string(SpoolKindName(k)) + " record of " +
                                           std::to_string(length) +
                                           " bytes runs past the end of the file");
        if (required >= 0 && length != static_cast<uint64_t>(required))
            throw SpoolFormatError(at, std::string(SpoolKindName(k)) + " record of " +
                                           std::to_string(length) + " bytes (must be " +
                                           std::to_string(required) + ")");
        if (required == -1 && length < 4)
            throw SpoolFormatError(at, "write record of " + std::to_string(length) +
                                           " bytes (a chunk holds at least its 4-byte size hint)");
        records.push_back(SpoolRecord{k, at, std::vector<uint8_t>(bytes.begin() + start,
                                                                  bytes.begin() + start + length)});
        at = start + length;
    }
    return records;
}

SpoolWriter::SpoolWriter() : bytes_(std::begin(kSpoolMagic), std::end(kSpoolMagic)) {
    AppendLE(bytes_, kSpoolVersion, 4);
}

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

void SpoolWriter::AddData(uint32_t sizeHint, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> payload;
    AppendLE(payload, sizeHint, 4);
    payload.insert(payload.end(), data.begin(), data.end());
    Add(SpoolKind::Write, payload);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + path);
    return bytes;
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot create " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}
