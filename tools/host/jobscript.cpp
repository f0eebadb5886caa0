// The job-script compiler.
#include "tools/host/jobscript.h"

#include <cerrno>
#include <cstdlib>
#include <algorithm>

#include "core/bytes.h"
#include "core/chunk.h"
#include "core/pinfo.h"
#include "pipeline/dlrecord.h"
#include "printjob/pinfo_fields.h"
#include "tools/host/spoolfile.h"

namespace {

// Most display-list bytes in one chunk: what the renderer takes in one call.
// A data chunk of this many bytes would be as long as a PINFO chunk.
constexpr size_t kAmbiguousChunkData = kPInfoWideSize - 4;

// A script is refused past these: a job of more than 256 MiB, or a repeat
// of more than a million statements, is a mistake rather than a test job,
// and an unbounded one would take the memory or the time of the machine.
constexpr size_t kMaxJobBytes = size_t(256) << 20;
// Needed beside the size limit: repeating a `bytes` statement that holds no bytes never makes the
// job grow, so only the count can stop it.
constexpr uint32_t kMaxRepeat = 1000000;

// The quoted flag survives tokenizing because the text alone does not tell 12 from "12": numbers
// and hex runs refuse quoted tokens, while text fields demand them.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a statement into tokens: words, and "quoted texts" with \" and \\.
std::vector<Token> Tokenize(const std::string& line, int lineNo) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            // Ends the whole statement. Continued lines are joined before this runs, so a '#' also
            // drops the lines joined on after it. Inside quotes it is an ordinary character.
            break;
        } else if (c == '"') {
            Token t{"", true};
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // A backslash takes the next character as it is, so \n gives the letter n, not a
                // line break.
                if (d == '\\' && i < line.size()) d = line[i++];
                t.text += d;
            }
            if (!closed) throw JobScriptError(lineNo, "text without its closing quote");
            tokens.push_back(t);
        } else {
            // A word also ends at a quote or '#', so ab"c" gives two tokens, the word ab and the
            // text c.
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                   line[i] != '#' && line[i] != '"')
                ++i;
            tokens.push_back(Token{line.substr(start, i - start), false});
        }
    }
    return tokens;
}

// Base 0 lets strtoll take the prefix: 16, 0x10 and 020 are the same number. A leading zero
// therefore means octal.
int64_t ParseNumber(const Token& t, int lineNo, const std::string& what) {
    const std::string& s = t.text;
    if (!t.quoted && !s.empty()) {
        errno = 0;
        char* end = nullptr;
        long long v = std::strtoll(s.c_str(), &end, 0);
        // All three tests are needed: errno catches a value too big for 64 bits, *end catches
        // trailing characters as in "12x", and the last catches a text with no digits.
        if (errno == 0 && *end == 0 && end != s.c_str()) return v;
    }
    throw JobScriptError(lineNo, what + ": \"" + s + "\" is not a number");
}

// Parses in 64 bits first, so -1 or 4294967296 is refused instead of wrapping into range.
uint32_t ParseU32(const Token& t, int lineNo, const std::string& what) {
    int64_t v = ParseNumber(t, lineNo, what);
    if (v < 0 || v > 0xFFFFFFFFll)
        throw JobScriptError(lineNo, what + ": " + t.text + " is outside 0..4294967295");
    return static_cast<uint32_t>(v);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0aFF" appends 0x0A and 0xFF. A pair may not be split between tokens, since each token must have
// an even length. Bytes before a bad pair are already in out, but the exception ends the compile.
void AppendHex(std::vector<uint8_t>& out, const Token& t, int lineNo) {
    const std::string& s = t.text;
    if (t.quoted || s.size() % 2 != 0)
        throw JobScriptError(lineNo, "\"" + s + "\" is not a run of hex byte pairs");
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) throw JobScriptError(lineNo, "\"" + s + "\" is not a run of hex byte pairs");
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
}

// Goes by the start of the field name. BuildRecord lets positional values leave such fields out,
// and they become 0.
bool IsReserved(const DLFIELD& f) { return std::string(f.szName).rfind("reserved", 0) == 0; }

// S16 takes both signed and unsigned spellings: 65535 stores the same two bytes as -1. S8 has no
// such allowance. Data has no single value, so nothing fits it.
bool FitsField(DLType type, int64_t v) {
    switch (type) {
    case DLType::U8: return v >= 0 && v <= 0xFF;
    case DLType::S8: return v >= -128 && v <= 127;
    case DLType::U16: return v >= 0 && v <= 0xFFFF;
    case DLType::S16: return v >= -32768 && v <= 0xFFFF;
    case DLType::U32: return v >= 0 && v <= 0xFFFFFFFFll;
    case DLType::Data: break;
    }
    return false;
}

// Has to state the same limits as FitsField, since the message quotes it when that check fails.
const char* TypeRange(DLType type) {
    switch (type) {
    case DLType::U8: return "0..255";
    case DLType::S8: return "-128..127";
    case DLType::U16: return "0..65535";
    case DLType::S16: return "-32768..65535";
    case DLType::U32: return "0..4294967295";
    case DLType::Data: break;
    }
    return "";
}

// The whole length a record with these fixed values must have (for messages).
uint32_t ExpectedLength(const DLRECORDDEF& def, const std::vector<int64_t>& values) {
    // Lays out the record without its data bytes and lets DLReadRecord work out the length, so the
    // rule for each record type stays in one place.
    std::vector<uint8_t> head(def.ubLength, 0);
    head[0] = def.ubOpcode;
    for (size_t i = 0; i < values.size(); ++i) {
        const DLFIELD& f = def.pFields[i];
        // Field offsets count from the byte after the opcode, hence the 1.
        uint8_t* p = head.data() + 1 + f.ubOffset;
        switch (DLTypeBytes(f.type)) {
        case 1: p[0] = static_cast<uint8_t>(values[i]); break;
        case 2: PutLE16(p, static_cast<uint16_t>(values[i])); break;
        case 4: PutLE32(p, static_cast<uint32_t>(values[i])); break;
        default: break;
        }
    }
    // Zeroed first; only the length is read back.
    DLRECORD rec{};
    DLReadRecord(head.data(), head.data() + head.size(), &rec);
    return rec.ulLength;
}

// Names the fields for error messages; the data field is left out because it is given after ':'
// and not as a value.
std::string FieldList(const DLRECORDDEF& def) {
    std::string list;
    for (int i = 0; i < def.ubFieldCount; ++i) {
        if (def.pFields[i].type == DLType::Data) continue;
        if (!list.empty()) list += ' ';
        list += def.pFields[i].szName;
    }
    return list.empty() ? "none" : list;
}

// One display-list record: "DL_Name values... [: hex data...]". Values are
// either all positional (every field, or every field but the reserved ones)
// or all named (name=value; missing fields are 0).
std::vector<uint8_t> BuildRecord(const DLRECORDDEF& def, const std::vector<Token>& args, int lineNo) {
    // Sorts the tokens into values and data, fills one number per fixed field, checks the ranges,
    // and leaves the byte layout to DLBuildRecord. Any mismatch throws, so a returned record is
    // complete.
    const std::string name = def.szName;
    std::vector<Token> fixed, data;
    bool inData = false;
    for (const Token& t : args) {
        // Only a ':' standing alone as a word switches to data; after it, every token is read as
        // hex.
        if (!t.quoted && t.text == ":") {
            if (inData) throw JobScriptError(lineNo, name + ": a second ':'");
            inData = true;
        } else {
            (inData ? data : fixed).push_back(t);
        }
    }
    // nFixed counts all fields with a value, nPlain those that are not reserved. A positional list
    // must match one of the two counts.
    int nFixed = 0, nPlain = 0;
    bool hasData = false;
    for (int i = 0; i < def.ubFieldCount; ++i) {
        if (def.pFields[i].type == DLType::Data) {
            hasData = true;
        } else {
            ++nFixed;
            if (!IsReserved(def.pFields[i])) ++nPlain;
        }
    }
    if (inData && !hasData) throw JobScriptError(lineNo, name + " carries no data bytes");

    // values[i] belongs to def.pFields[i] in all the code below, which relies on the value fields
    // standing before any data field in the definition.
    std::vector<int64_t> values(nFixed, 0);
    // The first token decides the form. Once it holds '=', every later value must too, so the two
    // forms cannot be mixed.
    bool named = !fixed.empty() && fixed[0].text.find('=') != std::string::npos;
    if (named) {
        std::vector<bool> seen(nFixed, false);
        for (const Token& t : fixed) {
            size_t eq = t.text.find('=');
            if (t.quoted || eq == std::string::npos)
                throw JobScriptError(lineNo, name + ": give every value as name=value or none");
            std::string field = t.text.substr(0, eq);
            int i = DLFieldIndex(&def, field.c_str());
            if (i < 0 || def.pFields[i].type == DLType::Data)
                throw JobScriptError(lineNo, name + " has no field " + field + " (fields: " +
                                                 FieldList(def) + ")");
            // Without this check a repeated name would silently replace the earlier value.
            if (seen[i]) throw JobScriptError(lineNo, name + ": field " + field + " given twice");
            seen[i] = true;
            // The part after '=' becomes a token of its own so that ParseNumber can judge it; "x="
            // leaves an empty text, which it refuses.
            values[i] = ParseNumber(Token{t.text.substr(eq + 1), false}, lineNo, name + " " + field);
        }
    } else if (static_cast<int>(fixed.size()) == nFixed) {
        for (int i = 0; i < nFixed; ++i)
            values[i] = ParseNumber(fixed[i], lineNo, name + " " + def.pFields[i].szName);
    } else if (static_cast<int>(fixed.size()) == nPlain) {
        // k walks the given values and i the fields. Reserved fields use up no value and keep
        // their 0.
        size_t k = 0;
        for (int i = 0; i < nFixed; ++i)
            if (!IsReserved(def.pFields[i]))
                values[i] = ParseNumber(fixed[k++], lineNo, name + " " + def.pFields[i].szName);
    } else {
        throw JobScriptError(lineNo, name + " takes " + std::to_string(nPlain) + " values (" +
                                         FieldList(def) + "), not " + std::to_string(fixed.size()));
    }
    // Checked here on the 64-bit values because the record holds narrower ones, where 256 in a
    // one-byte field would turn into 0.
    for (int i = 0; i < nFixed; ++i)
        if (!FitsField(def.pFields[i].type, values[i]))
            throw JobScriptError(lineNo, name + " " + def.pFields[i].szName + ": " +
                                             std::to_string(values[i]) + " is outside " +
                                             TypeRange(def.pFields[i].type));

    std::vector<uint8_t> bytes;
    for (const Token& t : data) AppendHex(bytes, t, lineNo);
    std::vector<uint8_t> out(def.ubLength + bytes.size());
    size_t n = DLBuildRecord(out.data(), out.size(), def.ubOpcode, values.data(), values.size(),
                             bytes.data(), bytes.size());
    // Zero means the record could not be built from this many data bytes. The values themselves
    // fix the count, so the message works it out from them.
    if (n == 0) {
        uint32_t want = ExpectedLength(def, values);
        throw JobScriptError(lineNo, name + " with these values holds " +
                                         std::to_string(want - def.ubLength) +
                                         " data bytes, not " + std::to_string(bytes.size()));
    }
    out.resize(n);
    return out;
}

// Compiles one script, statement by statement. Data statements gather in an open chunk, `set` and
// `clear` only edit pinfo_, and the other statements first close the chunk, so records reach
// writer_ in script order. An object serves one Run, since nothing resets its state.
class Compiler {
public:
    std::vector<uint8_t> Run(std::istream& in);

private:
    void Statement(const std::vector<Token>& tokens, int lineNo);
    // The bytes of a data statement (a record or `bytes`); false for any other.
    bool DataBytes(const std::vector<Token>& tokens, int lineNo, std::vector<uint8_t>* bytes) const;
    void AppendData(const std::vector<uint8_t>& bytes, int lineNo);
    void CloseChunk();
    void Args(const std::vector<Token>& tokens, size_t n, int lineNo);
    void CheckSize(int lineNo) const;

    SpoolWriter writer_;
    // Edits pile up here and reach the job only when `pinfo` or `update` writes the whole block,
    // which can happen many times.
    std::vector<uint8_t> pinfo_ = DefaultPInfo();
    // Goes with each chunk at the moment it is closed and stays in force until the next `hint`.
    uint32_t hint_ = 0;
    // Not the same as chunk_ being non-empty: a `bytes` statement without any bytes opens a chunk
    // that is still empty.
    bool chunkOpen_ = false;
    std::vector<uint8_t> chunk_;
    int chunkLine_ = 0;  // line of the last statement that added to the open chunk
};

// tokens[0] is the statement word, so the subtraction leaves the number of values and cannot wrap.
void Compiler::Args(const std::vector<Token>& tokens, size_t n, int lineNo) {
    if (tokens.size() - 1 != n)
        throw JobScriptError(lineNo, tokens[0].text + " takes " + std::to_string(n) +
                                         (n == 1 ? " value" : " values"));
}

void Compiler::CheckSize(int lineNo) const {
    // Counts the open chunk as well, since its bytes are not yet in the writer. The check runs
    // after the data is added, so the limit may be passed briefly before the exception.
    if (writer_.Bytes().size() + chunk_.size() > kMaxJobBytes)
        throw JobScriptError(lineNo, "the job grows past " + std::to_string(kMaxJobBytes >> 20) +
                                         " MiB (the most a script may make)");
}

// Does nothing when no chunk is open, so callers need not ask first.
void Compiler::CloseChunk() {
    if (!chunkOpen_) return;
    // The error names the line that last added data, because the statement that closes the chunk
    // may stand much further down.
    if (chunk_.size() == kAmbiguousChunkData)
        throw JobScriptError(chunkLine_, "a data chunk of 3352 bytes would be read as a print "
                                         "information block; end it elsewhere with 'chunk'");
    writer_.AddData(hint_, chunk_);
    chunk_.clear();
    chunkOpen_ = false;
}

// Adds one statement's bytes to the open chunk, opening and closing chunks as needed. Short
// records share a chunk until one no longer fits.
void Compiler::AppendData(const std::vector<uint8_t>& bytes, int lineNo) {
    // A chunk holds at most 65535 bytes: a record that would pass that starts
    // the next chunk, and a record longer than a chunk is spread over several.
    if (chunkOpen_ && chunk_.size() + bytes.size() > kMaxChunkBytes) CloseChunk();
    size_t at = 0;
    // The loop body runs once even for no bytes, which opens a chunk that will be written empty.
    do {
        if (!chunkOpen_) {
            chunkOpen_ = true;
            chunk_.clear();
        }
        // With a limit of 65535, a record of 70000 bytes takes 65535 in the first round and 4465
        // in the second.
        size_t take = std::min(kMaxChunkBytes - chunk_.size(), bytes.size() - at);
        chunk_.insert(chunk_.end(), bytes.begin() + at, bytes.begin() + at + take);
        at += take;
        chunkLine_ = lineNo;
        // A chunk is closed here only while bytes remain. The last piece stays open, so the next
        // short record can join it.
        if (at < bytes.size()) CloseChunk();
    } while (at < bytes.size());
}

// Only builds bytes and changes no state, which lets `repeat` build its record once and add it
// many times. False means the word belongs to another statement; a malformed data statement
// throws.
bool Compiler::DataBytes(const std::vector<Token>& tokens, int lineNo, std::vector<uint8_t>* bytes) const {
    const std::string& word = tokens[0].text;
    bytes->clear();
    if (word == "bytes") {
        for (size_t i = 1; i < tokens.size(); ++i) AppendHex(*bytes, tokens[i], lineNo);
        return true;
    }
    if (word.rfind("DL_", 0) == 0) {
        const DLRECORDDEF* def = DLRecordByName(word.c_str());
        if (def == nullptr) throw JobScriptError(lineNo, "unknown display-list record " + word);
        *bytes = BuildRecord(*def, std::vector<Token>(tokens.begin() + 1, tokens.end()), lineNo);
        return true;
    }
    return false;
}

// The order of the branches matters: data statements, `set` and `clear` return before the chunk is
// closed, so settings may be changed between records without cutting the chunk in two.
void Compiler::Statement(const std::vector<Token>& tokens, int lineNo) {
    const std::string& word = tokens[0].text;
    if (tokens[0].quoted) throw JobScriptError(lineNo, "a statement begins with a word, not a text");
    if (word == "repeat") {
        if (tokens.size() < 3) throw JobScriptError(lineNo, "repeat takes a count and a data statement");
        uint32_t count = ParseU32(tokens[1], lineNo, "repeat");
        if (count > kMaxRepeat)
            throw JobScriptError(lineNo, "repeat " + tokens[1].text + ": at most " + std::to_string(kMaxRepeat) +
                                             " times");
        std::vector<Token> rest(tokens.begin() + 2, tokens.end());
        // Tested before building, which also rules out a repeat inside a repeat.
        if (rest[0].text != "bytes" && rest[0].text.rfind("DL_", 0) != 0)
            throw JobScriptError(lineNo, "repeat takes a data statement (a record or bytes)");
        // Built once, added count times.
        std::vector<uint8_t> bytes;
        // The result can be ignored: the test above admits only words for which DataBytes returns
        // true or throws. It runs even for a count of 0, so a faulty record is still reported.
        DataBytes(rest, lineNo, &bytes);
        for (uint32_t i = 0; i < count; ++i) {
            AppendData(bytes, lineNo);
            // Checked in every round, so a large repeat stops soon after the limit instead of
            // filling memory first.
            CheckSize(lineNo);
        }
        return;
    }
    std::vector<uint8_t> bytes;
    if (DataBytes(tokens, lineNo, &bytes)) {
        AppendData(bytes, lineNo);
        return CheckSize(lineNo);
    }
    if (word == "set") {
        if (tokens.size() != 3) throw JobScriptError(lineNo, "set takes a field name and a value");
        // The value's form depends on the field found: text fields need a quoted token, all others
        // a number.
        const PInfoField* f = FindPInfoField(tokens[1].text);
        if (f == nullptr) throw JobScriptError(lineNo, "unknown PINFO field " + tokens[1].text);
        if (f->type == PInfoFieldType::Text) {
            if (!tokens[2].quoted) throw JobScriptError(lineNo, tokens[1].text + " takes a quoted text");
            // The limit in the message is one below f->chars, which leaves room for the
            // terminating NUL.
            if (!SetPInfoText(pinfo_, *f, tokens[2].text))
                throw JobScriptError(lineNo, tokens[1].text + " holds at most " +
                                                 std::to_string(f->chars - 1) + " characters");
        } else {
            int64_t v = ParseNumber(tokens[2], lineNo, tokens[1].text);
            // The sign is tested before the cast, which would turn -1 into a huge number and give
            // the field check the wrong value.
            if (v < 0 || !SetPInfoNumber(pinfo_, *f, static_cast<uint64_t>(v)))
                throw JobScriptError(lineNo, tokens[1].text + ": " + tokens[2].text +
                                                 " does not fit the field");
        }
        return;
    }
    if (word == "clear") {
        Args(tokens, 0, lineNo);
        pinfo_ = DefaultPInfo();
        return;
    }
    // Everything below writes a record of its own after the open chunk.
    bool hadChunk = chunkOpen_;
    // hadChunk is saved first because this call clears chunkOpen_, and `chunk` needs to know
    // whether it has just ended one. Closing here keeps the gathered data ahead of the record
    // written below.
    CloseChunk();
    // Dereferenced without a test, so the field table must keep an entry of this name.
    const PInfoField& flags = *FindPInfoField("ulFlags");
    if (word == "job") {
        Args(tokens, 1, lineNo);
        writer_.AddValue(SpoolKind::StartDoc, ParseU32(tokens[1], lineNo, "job"));
    } else if (word == "pinfo") {
        if (tokens.size() > 2) throw JobScriptError(lineNo, "pinfo takes at most one value");
        // The value is stored in pinfo_ and not just in this record, so a later bare `pinfo` or
        // `update` carries the same flags until they are set again or cleared.
        if (tokens.size() == 2) {
            const std::string& kind = tokens[1].text;
            uint32_t v = kind == "start-doc"    ? kPInfoStartDocBit
                         : kind == "start-page" ? kPInfoStartPage
                                                : ParseU32(tokens[1], lineNo, "pinfo");
            SetPInfoNumber(pinfo_, flags, v);
        }
        writer_.Add(SpoolKind::Write, pinfo_);
    } else if (word == "update") {
        Args(tokens, 0, lineNo);
        writer_.Add(SpoolKind::UpdateSettings, pinfo_);
    } else if (word == "hint") {
        Args(tokens, 1, lineNo);
        // Set after CloseChunk, so data gathered before this statement still goes out with the old
        // hint.
        hint_ = ParseU32(tokens[1], lineNo, "hint");
    } else if (word == "chunk") {
        Args(tokens, 0, lineNo);
        // Ends the open chunk; with none open, writes an empty one (the size hint alone).
        if (!hadChunk) writer_.AddData(hint_, {});
    } else if (word == "write") {
        // The bytes go out as they are in a record of their own: the first four take the place of
        // the size hint, and hint_ is not added.
        std::vector<uint8_t> bytes;
        for (size_t i = 1; i < tokens.size(); ++i) AppendHex(bytes, tokens[i], lineNo);
        if (bytes.size() < 4)
            throw JobScriptError(lineNo, "write needs at least the 4 bytes of a size hint");
        writer_.Add(SpoolKind::Write, bytes);
    } else if (word == "startpage") {
        Args(tokens, 0, lineNo);
        writer_.Add(SpoolKind::StartPage);
    } else if (word == "endpage") {
        Args(tokens, 0, lineNo);
        writer_.Add(SpoolKind::EndPage);
    } else if (word == "enddoc") {
        Args(tokens, 0, lineNo);
        writer_.Add(SpoolKind::EndDoc);
    } else if (word == "abort") {
        Args(tokens, 1, lineNo);
        writer_.AddValue(SpoolKind::Abort, ParseU32(tokens[1], lineNo, "abort"));
    } else if (word == "close") {
        Args(tokens, 0, lineNo);
        writer_.Add(SpoolKind::Close);
    } else {
        // Reached by any word no branch knows, including a misspelt data statement such as "byte".
        throw JobScriptError(lineNo, "unknown statement " + word);
    }
    CheckSize(lineNo);
}

// Joins continued lines into one statement, runs each statement as soon as it is complete, and
// returns the finished job. Errors in a continued statement name its first line.
std::vector<uint8_t> Compiler::Run(std::istream& in) {
    std::string line, statement;
    int lineNo = 0, firstLine = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Must come before the backslash test, or a file with CRLF line ends would hide the
        // backslash behind the carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (statement.empty()) firstLine = lineNo;
        bool more = !line.empty() && line.back() == '\\';
        if (more) line.pop_back();
        statement += line;
        // The space separates words across a continuation: "ab\" followed by "cd" gives two words.
        // It also keeps the statement non-empty after a line holding just a backslash, so
        // firstLine is not moved.
        statement += ' ';
        if (more) continue;
        std::vector<Token> tokens = Tokenize(statement, firstLine);
        statement.clear();
        if (!tokens.empty()) Statement(tokens, firstLine);
    }
    // Reached with text left only when the last line ended in a backslash; that statement still
    // counts.
    if (!statement.empty()) {
        std::vector<Token> tokens = Tokenize(statement, firstLine);
        if (!tokens.empty()) Statement(tokens, firstLine);
    }
    // The script may end on a data statement, with nothing after it to close the chunk. The size
    // check for ambiguous chunks can therefore still throw here.
    CloseChunk();
    return writer_.Bytes();
}

}  // namespace

JobScriptError::JobScriptError(int at, const std::string& what)
    : std::runtime_error("line " + std::to_string(at) + ": " + what), line(at) {}

std::vector<uint8_t> CompileJobScript(std::istream& in) {
    // A new compiler for each call, so settings, hint and open chunk do not carry over from one
    // script to the next.
    Compiler compiler;
    return compiler.Run(in);
}
