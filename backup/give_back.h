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
// then holds the only whole copy of the old bytes.
platform::Status GiveBack(platform::System& system, platform::File copy, platform::File file,
                          std::int64_t oldSize, std::int64_t from, std::int64_t to,
                          ConversionBuffers& buffers);
