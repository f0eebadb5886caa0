// Debugger output: every string is kept for the tests and, when PELK4_DEBUG
// is set (to anything but "" or "0"), written to standard error as a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"

bool PkDebugEnabled() {
    const char* v = getenv("PELK4_DEBUG");
    return v != nullptr && v[0] != 0 && strcmp(v, "0") != 0;
}

void PkTrace(const std::string& line) {
    if (!PkDebugEnabled()) return;
    std::string out = line;
    if (out.empty() || out.back() != '\n') out += '\n';
    fputs(out.c_str(), stderr);
}

void OutputDebugStringA(const char* text) {
    std::string t = text != nullptr ? text : "";
    PkCaptureDebugString(t);
    PkTrace(t);
}

void OutputDebugStringW(const char16_t* text) {
    std::string t = PkUtf8(text);
    PkCaptureDebugString(t);
    PkTrace(t);
}
