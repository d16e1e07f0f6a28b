// The second half of a conversion: the file rewritten from its backup, both
// already open, through the block translation.
//
// The backup is read in pieces of kPieceSize bytes; each piece, translated,
// is written over the file's old bytes from its start, and the file is cut
// to what was written when the copy ends. Closes both, the backup first,
// and reports what failed. After a failure the file holds the start of its
// converted bytes (it is cut to what was written before the failure is
// reported); the backup is never written.
#pragma once

#include "convert/opened_file.h"

#include <cstdint>

// The most bytes one read of the backup asks for: page-aligned, and chosen
// by measurement (bench/run, the floor table).
inline constexpr std::int32_t kPieceSize = 128 * 1024;

// True when the file holds all of its converted bytes; false when a failure
// left it short, and its backup then holds the only whole copy of its old
// bytes.
bool Rewrite(OpenedFile& backup, OpenedFile& file);
