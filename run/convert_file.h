// The conversion of one file on its own, in a run of one: copy it to its
// backup (the name with the extension "BAK"), then rewrite it so that every
// line ends in CR LF. The program's run goes through ConversionRun
// (convert/conversion_run.h), which this uses; only tests call this.
#pragma once

// Converts the file at `path`, reporting each failure on standard error.
void ConvertFile(const char* path);
