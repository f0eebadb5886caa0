// The job-script compiler on any text: it refuses with a line of the input,
// or writes a spool file that the reader takes.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "tools/host/jobscript.h"
#include "tools/host/spoolfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    try {
        ParseSpoolFile(CompileJobScript(in));
    } catch (const JobScriptError& e) {
        if (e.line < 1) std::abort();
    } catch (const SpoolFormatError&) {
        std::abort();  // the compiler wrote a file its own reader refuses
    }
    return 0;
}
