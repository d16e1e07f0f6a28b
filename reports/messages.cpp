/*
 * A message that gives no reason goes out alone, its `failure` and `call` ignored.
 */
#include "reports/messages.h"

#include "reports/error_report.h"
#include "reports/standard_streams.h"

void Report(const Message& message, platform::Status failure, FailedCall call) {
    if (message.givesReason)
        ReportError(message.text, ErrorText(failure.error, call));
    else
        WriteStandardError(message.text);
}
