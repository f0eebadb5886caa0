// Job scripts: a readable form of a spool file (see docs/job-script.md). The
// compiler turns a script into spool-file bytes; every statement of the
// script is one line (a trailing '\' continues it on the next).
#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

// A script the compiler refuses: the line (from 1) and what is wrong there.
class JobScriptError : public std::runtime_error {
public:
    JobScriptError(int line, const std::string& what);
    int line;
};

// Compiles a whole script; throws JobScriptError at the first bad statement.
std::vector<uint8_t> CompileJobScript(std::istream& in);
