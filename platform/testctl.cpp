// Test controls: the test form of the layer exposes its counters, captured
// output, failure injection and overrides, and a recording printer.
#include "platform/testctl.h"

#include <mutex>

#include "platform/internal.h"

namespace {

// Forwards most controls straight to hooks of the platform layer, and implements the recording
// printer itself: a sink whose callbacks each append one entry to a shared log. The spooler runs
// these callbacks while holding its own lock, and they then take the mutex here, so the lock order
// is spooler first, log second.
std::mutex gMutex;
std::vector<PkTestSpoolCall> gSpoolCalls;

// Builds the entry before taking the lock, so only the append happens under it. Null names are
// stored as empty strings.
void Record(const char* name, std::vector<uint8_t> bytes = {}, const char* docName = nullptr,
            const char* outputFile = nullptr) {
    PkTestSpoolCall call;
    call.call = name;
    call.bytes = std::move(bytes);
    call.docName = docName != nullptr ? docName : "";
    call.outputFile = outputFile != nullptr ? outputFile : "";
    std::lock_guard<std::mutex> lock(gMutex);
    gSpoolCalls.push_back(std::move(call));
}

bool RecordStartDoc(void*, const char* docName, const char* outputFile) {
    Record("StartDoc", {}, docName, outputFile);
    return true;
}
bool RecordStartPage(void*) {
    Record("StartPage");
    return true;
}
// Copies the data, as the entry outlives the call. WritePrinter lets null data through when the
// count is 0, which gives an entry without bytes.
bool RecordWrite(void*, const void* data, DWORD bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Record("Write", std::vector<uint8_t>(p, p + bytes));
    return true;
}
bool RecordEndPage(void*) {
    Record("EndPage");
    return true;
}
bool RecordEndDoc(void*) {
    Record("EndDoc");
    return true;
}
void RecordClose(void*) { Record("Close"); }

// Positional, so the callbacks must follow the order of the struct's members. The context is null
// because they share one log, whichever printer they serve.
constexpr PkPrinterSink kRecordingSink = {nullptr,       RecordStartDoc, RecordStartPage, RecordWrite,
                                          RecordEndPage, RecordEndDoc,   RecordClose};

}  // namespace

void PkTestFailNth(PkFail kind, int n) { PkFailArmNth(kind, n); }
void PkTestFailFrom(PkFail kind, int n) { PkFailArmFrom(kind, n); }
int PkTestCalls(PkFail kind) { return PkFailCalls(kind); }

int PkTestLiveGlobalBlocks() { return PkGlobalLiveBlocks(); }
SIZE_T PkTestReservedBytes() { return PkVirtualReservedBytes(); }
SIZE_T PkTestCommittedBytes() { return PkVirtualCommittedBytes(); }
int PkTestOpenFiles() { return PkFilesOpen(); }

const std::vector<std::string>& PkTestDebugStrings() { return PkCapturedDebugStrings(); }
const std::vector<PkTestBox>& PkTestMessageBoxes() { return PkCapturedBoxes(); }
void PkTestQueueDialogAnswers(std::vector<int> answers) { PkQueueAnswers(std::move(answers)); }
const std::vector<PkTestMessage>& PkTestStatusMessages() { return PkCapturedMessages(); }

void PkTestRegisterRecordingPrinter(const char* name, const char* port) {
    PkRegisterPrinter(name, port, &kRecordingSink);
}

const std::vector<PkTestSpoolCall>& PkTestSpoolCalls() { return gSpoolCalls; }

// Joins the entries in recorded order: writes of 3 and 2 bytes give 5, with no mark between them.
std::vector<uint8_t> PkTestSpoolBytes() {
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<uint8_t> all;
    for (const PkTestSpoolCall& c : gSpoolCalls)
        if (c.call == "Write") all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

void PkTestSetTempDir(const std::string& dir) { PkSetFolderOverride(0, dir); }
void PkTestSetSystemDir(const std::string& dir) { PkSetFolderOverride(1, dir); }
void PkTestSetRuntimeDir(const std::string& dir) { PkSetFolderOverride(2, dir); }
void PkTestSetModulePath(const std::string& name, const std::string& path) {
    PkModuleSetOverride(name, path);
}

void PkTestReset() {
    PkFailReset();
    PkCaptureReset();
    PkSpoolerReset();
    PkFilesReset();
    PkGlobalReset();
    PkVirtualReset();
    PkWindowsReset();
    PkModulesReset();
    PkFoldersReset();
    {
        // Taken only after the spooler's reset has returned: holding it across that call would
        // reverse the callbacks' lock order and could deadlock.
        std::lock_guard<std::mutex> lock(gMutex);
        gSpoolCalls.clear();
    }
    SetLastError(ERROR_SUCCESS);
}
