// What a user reads on standard error: the report's layout, the seven
// texts, and the output translation of standard output and standard error.
#include "reports/error_report.h"
#include "reports/error_texts.h"
#include "reports/messages.h"
#include "reports/standard_streams.h"
#include "tests/support/capture_system.h"
#include "tests/support/fault_system.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using platform::Errc;
using testing_support::CaptureSystem;
using testing_support::ScopedSystem;

TEST(ErrorText, NamesEachFailureWithOneOfSevenTexts) {
    struct Case {
        Errc error;
        FailedCall call;
        const char* text;
    };
    // AccessDenied has two rows: the call that failed decides its text, so a refused write reads
    // "Bad file descriptor" where any other refused call in the table reads "Permission denied".
    const Case cases[] = {
        {Errc::NotFound, FailedCall::Other, "No such file or directory"},
        {Errc::AccessDenied, FailedCall::Other, "Permission denied"},
        {Errc::AccessDenied, FailedCall::Write, "Bad file descriptor"},
        {Errc::TooManyOpenFiles, FailedCall::Other, "Too many open files"},
        {Errc::NoSpace, FailedCall::Write, "No space left on device"},
        {Errc::Other, FailedCall::Other, "Invalid argument"},
        {Errc::Unknown, FailedCall::Other, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compares the characters, not the pointers, so the texts need not be the same string
        // objects.
        EXPECT_STREQ(ErrorText(c.error, c.call), c.text);
    }
}

TEST(ErrorReport, WritesMessageColonTextAndLineEndInOneHandOver) {
    struct Case {
        const char* behaviour;
        const char* message;
        std::string bytes;
    };
    // The message brings its own LF, so the colon opens the next line; the text has none, and the
    // report adds it. Each LF reaches the capture as CR LF.
    const Case cases[] = {
        {"a message comes before the text", "\a\nOpen Input File Error !\n",
         "\a\r\nOpen Input File Error !\r\n: Permission denied\r\n"},
        {"an empty message is left out with its colon", "", "Permission denied\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Declared before the ScopedSystem, the capture is destroyed after it and so outlives its
        // time as the installed system. Each case gets a new one, so the write count starts
        // afresh.
        CaptureSystem capture(platform::Native());
        ScopedSystem installed(capture);
        ReportError(c.message, "Permission denied");
        EXPECT_EQ(capture.error(), c.bytes);
        // The parts must be joined before they are handed over: a write for each part would give
        // the same bytes but a higher count.
        EXPECT_EQ(capture.errorWrites(), 1);
        EXPECT_EQ(capture.output(), "");
    }
}

TEST(Report, WritesEachMessageWithTheReasonWhereItGivesOneInOneHandOver) {
    struct Case {
        const char* behaviour;
        // A reference, so each row uses the program's own message object, including whatever in it
        // decides if a reason follows.
        const Message& message;
        platform::Status failure;
        FailedCall call;
        std::string bytes;
    };
    // The last two rows pass the same failure and call, NoMemory and Other, yet only the first of
    // them shows a reason: the message alone makes that difference.
    const Case cases[] = {
        {"a conversion's message with its reason",
         kOpenOutputFileError,
         {Errc::AccessDenied},
         FailedCall::Other,
         "\a\r\nOpen Output File Error !\r\n: Permission denied\r\n"},
        {"the reason of a failed write",
         kWriteOutputFileError,
         {Errc::AccessDenied},
         FailedCall::Write,
         "\a\r\nWrite Output File Error !\r\n: Bad file descriptor\r\n"},
        {"the run's message for a list that ran out of memory",
         kFileListError,
         {Errc::NoMemory},
         FailedCall::Other,
         "\a\r\nFile List Error !\r\n: Not enough space\r\n"},
        {"a refused pattern is told without a reason",
         kWildcardsTooLong,
         {Errc::NoMemory},
         FailedCall::Other,
         "\a\r\nWildcards Too Long !\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        CaptureSystem capture(platform::Native());
        ScopedSystem installed(capture);
        Report(c.message, c.failure, c.call);
        EXPECT_EQ(capture.error(), c.bytes);
        EXPECT_EQ(capture.errorWrites(), 1);
    }
}

TEST(StandardStreams, StandardErrorIsTranslatedAndWrittenAtOnce) {
    CaptureSystem capture(platform::Native());
    ScopedSystem installed(capture);
    WriteStandardError("\a\nWildcards Too Long !\n");
    // Checked with no flush before it: the text must have left within the call itself.
    EXPECT_EQ(capture.error(), "\a\r\nWildcards Too Long !\r\n");
}

TEST(StandardStreams, ALongTextOnStandardErrorGoesOutWholeInBufferSizedPieces) {
    CaptureSystem capture(platform::Native());
    ScopedSystem installed(capture);
    // The CR of the last LF fills the 4,096-byte buffer; its LF follows.
    const std::string text = std::string(4095, 'x') + "\n" + std::string(5000, 'y') + "\n";
    WriteStandardError(text.c_str());
    EXPECT_EQ(capture.error(), std::string(4095, 'x') + "\r\n" + std::string(5000, 'y') + "\r\n");
    // Translated, the text is 4095 + 2 + 5000 + 2 = 9099 bytes: two full buffers of 4096 and a
    // last piece of 907.
    EXPECT_EQ(capture.errorWrites(), 3);
}

TEST(StandardStreams, StandardOutputIsTranslatedAndKeptUntilFlushed) {
    {
        // Whatever an earlier test left in the buffer goes elsewhere.
        CaptureSystem earlier(platform::Native());
        ScopedSystem installed(earlier);
        // The buffer outlasts a single test, so it is emptied while the earlier capture is
        // installed; otherwise old bytes would show up in the output compared below.
        FlushStandardOutput();
    }
    CaptureSystem capture(platform::Native());
    ScopedSystem installed(capture);
    WriteStandardOutput("\n\nusage\n");
    WriteStandardOutput("line\r\n");
    // Still empty after two calls, line ends included: a LF does not push the buffer out.
    EXPECT_EQ(capture.output(), "");
    FlushStandardOutput();
    // Each LF gains a CR even where one already stands before it, so "line\r\n" comes out with two
    // CRs.
    EXPECT_EQ(capture.output(), "\r\n\r\nusage\r\nline\r\r\n");
    EXPECT_EQ(capture.error(), "");
}

} // namespace
