/*
 * Joins the report's parts in a single write call; `message` is dereferenced, so it must not be
 * null.
 */
#include "reports/error_report.h"

#include "reports/standard_streams.h"

void ReportError(const char* message, const char* errorText) {
    if (message[0] == '\0')
        WriteStandardError({errorText, "\n"});
    else
        WriteStandardError({message, ": ", errorText, "\n"});
}
