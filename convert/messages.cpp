/*
 * Chooses the writer by message, looking up the failure's text only when a reason is due.
 */
#include "convert/messages.h"

#include "convert/error_report.h"
#include "convert/standard_streams.h"

void Report(const Message& message, platform::Status failure, FailedCall call) {
    if (message.givesReason)
        ReportError(message.text, ErrorText(failure.error, call));
    else
        WriteStandardError(message.text);
}
