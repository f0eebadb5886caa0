// pelk4su, the driver's utility module: its settings reader KVGE_IniP_Data.
//
// The settings live in an INI file (UTF-8): the file a caller named for its
// own thread (PkSuUseSettings, e.g. the print-job library for the time of a
// job), else the one the environment variable PELK4_SETTINGS names, else
// pelk4su.ini beside this module. An entry
// is looked up by section and key (both without regard to ASCII case; the
// first occurrence counts); a number is decimal or 0x-hexadecimal. A missing
// file, section or key, or a value that is not a number for a number entry,
// yields the entry's default.
//
// The module is built once per character width of its caller: PELK4SU_WIDE=1
// beside the spooler edition (UTF-16 section, keys and texts), 0 beside the
// frame-buffer edition (8-bit texts).
#include <dlfcn.h>
#include <ini.h>
#include <pthread.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/inip.h"
#include "support/text.h"

#ifndef PELK4SU_WIDE
#error "PELK4SU_WIDE must be defined to 1 (wide texts) or 0 (8-bit texts)"
#endif

#if PELK4SU_WIDE
using SuChar = char16_t;
#else
using SuChar = char;
#endif
using SuEntry = IniPEntryT<SuChar>;

extern "C" __attribute__((visibility("default"))) uint32_t KVGE_IniP_Data(
    uint32_t ulSelector, const SuChar* lpszSection, uint32_t ulMode, SuEntry* pEntry);
extern "C" __attribute__((visibility("default"))) void PkSuUseSettings(const char* path);

namespace {

std::string ToUtf8(const SuChar* s) {
#if PELK4SU_WIDE
    return PkUtf8(s);
#else
    return s != nullptr ? std::string(s) : std::string();
#endif
}

// The settings files named by threads: a job's settings are the state of
// the thread that runs it, so jobs of other threads and the process
// environment are never touched. A table under a lock rather than
// thread-local storage: the module is loaded and released many times, and
// thread-local storage of a released module is left to the C library's
// bookkeeping (which the leak checker walks). A thread clears its entry
// when its job ends (PkSuUseSettings(nullptr)).
std::mutex gNamedMutex;
std::vector<std::pair<pthread_t, std::string>> gNamed;

std::string ThreadSettings() {
    const pthread_t self = pthread_self();
    std::lock_guard<std::mutex> lock(gNamedMutex);
    for (const auto& [thread, path] : gNamed)
        if (pthread_equal(thread, self)) return path;
    return std::string();
}

// Where the settings are: the thread's file, else $PELK4_SETTINGS, else
// pelk4su.ini beside this file.
std::string SettingsPath() {
    if (std::string named = ThreadSettings(); !named.empty()) return named;
    const char* env = std::getenv("PELK4_SETTINGS");
    if (env != nullptr && env[0] != 0) return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&KVGE_IniP_Data), &info) == 0 ||
        info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "pelk4su.ini";
}

// The search for one key, and the line reader that tells the handler when the
// parser only saw the head of an over-long line (such a value is not used).
struct Query {
    std::string section;
    std::string key;
    FILE* file = nullptr;
    bool lineCut = false;  // the line just delivered was longer than the parser's limit
    bool found = false;
    bool usable = false;
    std::string value;
};

char* ReadLine(char* buf, int size, void* user) {
    Query* q = static_cast<Query*>(user);
    char* line = std::fgets(buf, size, q->file);
    if (line == nullptr) return nullptr;
    size_t n = std::strlen(line);
    q->lineCut = false;
    if (n > 0 && line[n - 1] != '\n') {
        // The buffer is full: the line is whole only if its end comes next.
        int c = std::fgetc(q->file);
        if (c != '\n' && c != EOF) {
            q->lineCut = true;
            // Skip the rest of the physical line so it is not read as a line of its own.
            while ((c = std::fgetc(q->file)) != EOF && c != '\n') {
            }
        }
    }
    return line;
}

int OnEntry(void* user, const char* section, const char* name, const char* value) {
    Query* q = static_cast<Query*>(user);
    if (q->found) return 1;
    if (strcasecmp(section, q->section.c_str()) != 0 || strcasecmp(name, q->key.c_str()) != 0)
        return 1;
    q->found = true;
    q->usable = !q->lineCut;
    q->value = value;
    return 1;
}

// Looks the key up; true with the value when the file holds a usable one.
bool Lookup(Query& q) {
    std::string path = SettingsPath();
    if (path.empty()) return false;
    q.file = std::fopen(path.c_str(), "r");
    if (q.file == nullptr) return false;
    ini_parse_stream(ReadLine, &q, OnEntry, &q);
    std::fclose(q.file);
    q.file = nullptr;
    return q.found && q.usable;
}

bool ParseNumber(const std::string& text, uintptr_t* out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != 0 || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uintptr_t>(v);
    return true;
}

void StoreText(SuChar* dst, const std::string& utf8) {
#if PELK4SU_WIDE
    std::u16string wide = PkUtf16(utf8);
    TextCopy(dst, kIniPTextChars, wide.c_str());
#else
    TextCopy(dst, kIniPTextChars, utf8.c_str());
#endif
}

}  // namespace

// Names the settings file of the calling thread's lookups until the next
// call (the text is copied). Null or "" goes back to $PELK4_SETTINGS and
// the file beside the module.
void PkSuUseSettings(const char* path) {
    const pthread_t self = pthread_self();
    std::lock_guard<std::mutex> lock(gNamedMutex);
    auto it = std::find_if(gNamed.begin(), gNamed.end(), [&](const auto& e) { return pthread_equal(e.first, self); });
    if (it != gNamed.end()) gNamed.erase(it);
    if (path != nullptr && path[0] != 0) gNamed.emplace_back(self, path);
}

// Selector 2 reads a number entry, 0 a text entry; the mode must be 1 (read).
// Returns 1 when the entry's result was written (the setting or the default),
// 0 for a call it cannot serve (the entry is then left as it was).
uint32_t KVGE_IniP_Data(uint32_t ulSelector, const SuChar* lpszSection, uint32_t ulMode,
                        SuEntry* pEntry) {
    if (pEntry == nullptr || lpszSection == nullptr || pEntry->lpszKey == nullptr ||
        ulMode != kIniPRead)
        return 0;
    bool number = pEntry->ulType == kIniPNumber;
    if (number ? ulSelector != kIniPSelectNumber
               : (pEntry->ulType != kIniPText || ulSelector != kIniPSelectText ||
                  pEntry->lpszResult == nullptr))
        return 0;

    Query q;
    q.section = ToUtf8(lpszSection);
    q.key = ToUtf8(pEntry->lpszKey);
    bool have = Lookup(q);
    if (number) {
        uintptr_t v = pEntry->ulDefault;
        if (have && !ParseNumber(q.value, &v)) v = pEntry->ulDefault;
        pEntry->ulResult = v;
    } else if (have) {
        StoreText(pEntry->lpszResult, q.value);
    } else {
        TextCopy(pEntry->lpszResult, kIniPTextChars, pEntry->lpszDefault);
    }
    return 1;
}
