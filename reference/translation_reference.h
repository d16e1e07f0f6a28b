// What the tests of the translations hold them to: the bytes the file gets
// by the byte rule, as the text-stream reader and writer beside this file
// give them, and the translation paths this processor has.
#pragma once

#include "text/block_translation.h"

#include <string>
#include <vector>

// The bytes the file gets: the backup read as a text stream, chunk by
// chunk, each chunk written as a text stream.
std::string ByteReference(const std::string& backup);

// Every path this build and this processor can take.
std::vector<TranslationPath> AvailablePaths();

const char* PathName(TranslationPath path);
