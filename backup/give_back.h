// Giving a file back its old bytes from their copy, after a rewrite that
// failed, was interrupted, or was found half done by a later run.
#pragma once

#include "platform/platform.h"
#include "text/conversion_buffers.h"

#include <cstdint>

// Writes the bytes of `copy` (the file's old bytes, `oldSize` of them) over
// `file` from `from` up to `to` (the part a rewrite may have changed; the
// rest of the file still holds its old bytes), sets the old length and puts
// the file on stable storage, reading through `buffers`. Not ok when any of that fails: the copy
// then holds the only whole copy of the old bytes. Where the file may hold
// holes (FileToConvert::mayHoldHoles), a hole of the copy is not read, and
// the file is written there only where it holds data.
platform::Status GiveBack(platform::System& system, platform::File copy, platform::File file,
                          std::int64_t oldSize, std::int64_t from, std::int64_t to,
                          bool mayHoldHoles, ConversionBuffers& buffers);

// Where MakeNul wrote: each write counts from before it is made, as a
// failed one may have changed part of its span. `first` is -1 until one.
struct WrittenSpan {
    std::int64_t first = -1;
    std::int64_t end = 0;
};

// Makes `file` read NUL from `at` up to `end`, writing the `zerosSize` NUL
// bytes at `zeros` only where it holds data below `length`, its length now:
// a hole reads NUL already, and a longer length set later makes NUL of
// what lies past it. `mayHoldHoles` false: every byte below `length` is
// data.
platform::Status MakeNul(platform::System& system, platform::File file, bool mayHoldHoles,
                         const char* zeros, std::int64_t zerosSize, std::int64_t at,
                         std::int64_t end, std::int64_t length, WrittenSpan& written);
