// The conversion of one file on its own: copy it to its backup (the name
// with the extension "BAK"), then rewrite it so that every line ends in
// CR LF. It is a run of one name, through the same scheduler and the same
// conversion as every run of the program.
#pragma once

// Converts the file at `path`, reporting each failure on standard error.
void ConvertFile(const char* path);
