// What the layer shows: message boxes and their answers, debugger output.
#include <cstdlib>

#include "platform/platform.h"
#include "tests/common/fixture.h"

namespace {

// Checks how message boxes get their answers without a user, and that boxes, debug strings and
// error texts come out as expected. An answer is taken from the queue a test fills first, then
// from PELK4_DIALOG, then from a default that depends on the box's buttons. The variable belongs
// to the whole process, so the fixture saves and clears it before a test and restores it
// afterwards; a test therefore starts with the default rule in force.
class MessagesTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        const char* v = getenv("PELK4_DIALOG");
        had_ = v != nullptr;
        saved_ = had_ ? v : "";
        unsetenv("PELK4_DIALOG");
    }
    void TearDown() override {
        if (had_)
            setenv("PELK4_DIALOG", saved_.c_str(), 1);
        else
            unsetenv("PELK4_DIALOG");
        PlatformTest::TearDown();
    }

private:
    bool had_ = false;
    std::string saved_;
};

}  // namespace

TEST_F(MessagesTest, AnswerRules) {
    struct Case {
        UINT type;
        const char* env;  // PELK4_DIALOG, nullptr = unset
        int answer;
    } cases[] = {
        // Nobody can answer: the box is dismissed, Cancel when it has one
        // (a question to create a file is not agreed to), else the first button.
        {MB_OK, nullptr, IDOK},
        {MB_OKCANCEL, nullptr, IDCANCEL},
        {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND, nullptr, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, nullptr, IDYES},
        {MB_YESNOCANCEL, nullptr, IDCANCEL},
        {MB_ABORTRETRYIGNORE, nullptr, IDABORT},
        {MB_OKCANCEL, "ok", IDOK},
        {MB_OKCANCEL, "OK", IDOK},
        {MB_YESNO, "no", IDNO},
        {MB_YESNO, "NO", IDNO},            // any case
        {MB_YESNOCANCEL, "cancel", IDCANCEL},
        {MB_OKCANCEL, "cancel", IDCANCEL},
        {MB_YESNO, "cancel", IDYES},       // not one of the box's buttons
        {MB_OK, "no", IDOK},
        {MB_OKCANCEL, "maybe", IDCANCEL},  // no such button: as if unset
        {MB_RETRYCANCEL, nullptr, IDCANCEL},
        {MB_RETRYCANCEL, "retry", IDRETRY},
    };
    for (const Case& c : cases) {
        if (c.env != nullptr)
            setenv("PELK4_DIALOG", c.env, 1);
        else
            unsetenv("PELK4_DIALOG");
        // An environment answer counts only if the box has that button. With MB_YESNO and "cancel"
        // the value is ignored, there is no Cancel to fall back on, and the first button, Yes, is
        // the answer.
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer)
            << c.type << " " << (c.env ? c.env : "-");
    }
    // Boxes answered by rule are recorded as well, and nothing in the loop resets the list.
    EXPECT_EQ(PkTestMessageBoxes().size(), std::size(cases));
}

TEST_F(MessagesTest, QueuedAnswersComeFirstThenTheRule) {
    setenv("PELK4_DIALOG", "no", 1);
    // Queued answers are used up in order, one per box. The environment's "no" would give IDNO for
    // the first two boxes, so their results prove that the queue goes first; the third finds it
    // empty.
    PkTestQueueDialogAnswers({IDCANCEL, IDYES});
    EXPECT_EQ(MessageBoxA(nullptr, "a", "c", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "b", "c", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "c", "c", MB_YESNO), IDNO);
}

TEST_F(MessagesTest, BoxesAreCapturedInUtf8) {
    MessageBoxW(nullptr, u"Caf\u00e9 ?", u"Create Overlay", MB_YESNO | MB_SYSTEMMODAL);
    MessageBoxA(nullptr, "plain", nullptr, MB_OK | MB_ICONERROR);
    const auto& boxes = PkTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Caf\xC3\xA9 ?");
    EXPECT_EQ(boxes[0].caption, "Create Overlay");
    // The type is kept whole, with the flags that do not affect the buttons.
    EXPECT_EQ(boxes[0].type, UINT{MB_YESNO | MB_SYSTEMMODAL});
    EXPECT_EQ(boxes[0].answer, IDYES);
    // A null caption is shown as "Error".
    EXPECT_EQ(boxes[1].caption, "Error");
    EXPECT_EQ(boxes[1].answer, IDOK);
}

TEST_F(MessagesTest, UnknownButtonSetFails) {
    // The low bits select the button set and 0xF is none of the known ones. The result 0 is not a
    // button's number, so callers can tell it from an answer.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", 0xF), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

TEST_F(MessagesTest, DebugStringsAreCapturedAndResetClearsThem) {
    OutputDebugStringA("[FB] Create OK /tmp/x.tmp");
    OutputDebugStringW(u"wide \u00e9");
    // Null is recorded as an empty string rather than skipped, so the count below is three.
    OutputDebugStringA(nullptr);
    ASSERT_EQ(PkTestDebugStrings().size(), 3u);
    EXPECT_EQ(PkTestDebugStrings()[0], "[FB] Create OK /tmp/x.tmp");
    EXPECT_EQ(PkTestDebugStrings()[1], "wide \xC3\xA9");
    EXPECT_EQ(PkTestDebugStrings()[2], "");
    // Left unused on purpose: if the reset kept it, the box below would answer No instead of the
    // default Yes.
    PkTestQueueDialogAnswers({IDNO});
    PkTestReset();
    EXPECT_TRUE(PkTestDebugStrings().empty());
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_YESNO), IDYES);  // queue cleared too
}

TEST_F(MessagesTest, SystemTextOfErrorCodes) {
    char buf[512];
    struct Case {
        DWORD code;
        bool known;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, true}, {ERROR_MOD_NOT_FOUND, true}, {ERROR_SHARING_VIOLATION, true},
        {ERROR_INVALID_PRINTER_NAME, true}, {PK_ERROR_ERRNO_BASE | 71 /* EPROTO */, true},
        {0x12345, false},
    };
    for (const Case& c : cases) {
        DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                 c.code, 0, buf, 511, nullptr);
        EXPECT_EQ(n > 0, c.known) << c.code;
        if (n > 0) {
            // The returned length excludes the terminator, and the text carries no line break at
            // its end.
            EXPECT_EQ(strlen(buf), n);
            EXPECT_NE(buf[n - 1], '\n');
        }
    }
    // A buffer that is too small makes the call fail with 0 rather than give a shortened text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, 4,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
}
