// What the layer showed, kept for the tests (debug strings, message boxes,
// status messages) and the dialog answers they queued. The shipping form
// keeps nothing (kPkCapture), so a long-running host does not grow.
#include <deque>
#include <mutex>

#include "platform/internal.h"

namespace {

std::mutex gMutex;
std::vector<std::string> gDebugStrings;
std::vector<PkTestBox> gBoxes;
std::vector<PkTestMessage> gMessages;
std::deque<int> gAnswers;

}  // namespace

void PkCaptureDebugString(const std::string& text) {
    if (!kPkCapture) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gDebugStrings.push_back(text);
}

void PkCaptureBox(const PkTestBox& box) {
    if (!kPkCapture) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gBoxes.push_back(box);
}

void PkCaptureMessage(const PkTestMessage& message) {
    if (!kPkCapture) return;
    std::lock_guard<std::mutex> lock(gMutex);
    gMessages.push_back(message);
}

int PkTakeQueuedAnswer() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gAnswers.empty()) return 0;
    int answer = gAnswers.front();
    gAnswers.pop_front();
    return answer;
}

void PkQueueAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(gMutex);
    gAnswers.insert(gAnswers.end(), answers.begin(), answers.end());
}

const std::vector<std::string>& PkCapturedDebugStrings() { return gDebugStrings; }
const std::vector<PkTestBox>& PkCapturedBoxes() { return gBoxes; }
const std::vector<PkTestMessage>& PkCapturedMessages() { return gMessages; }

void PkCaptureReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gDebugStrings.clear();
    gBoxes.clear();
    gMessages.clear();
    gAnswers.clear();
}
