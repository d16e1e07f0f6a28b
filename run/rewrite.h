// The second half of a conversion: the file written over with the
// translation of its copy, through the one handle it was opened with.
//
// The copy is read in pieces of kPieceSize bytes; each piece, translated,
// goes over the file's old bytes at its place, and the length is set when
// the copy ends, where it changed. While no CR has been added and no 0x1A
// met, a piece's translation is the file's own bytes at that place: it is
// not written, and a file that needs no change gets only a new
// modification time. A failure, or an interrupt where giving back leaves
// less to write than finishing, ends in the file given its old bytes back.
#pragma once

#include "platform/platform.h"
#include "reports/held_reports.h"
#include "text/conversion_buffers.h"

#include <cstdint>

enum class RewriteOutcome : std::uint8_t {
    Converted,  // the file holds its converted bytes
    GivenBack,  // it holds its old bytes again (a failure or an interrupt)
    CopyNeeded, // a failure left it changed: only its copy is whole
};

// Rewrites `file` (`oldSize` bytes) from `copy`; its failures go to
// `reports`; pieces pass through `buffers`. Where the file may hold holes
// (FileToConvert::mayHoldHoles), the holes it keeps are not written. The
// file is not yet on stable storage.
RewriteOutcome Rewrite(platform::System& system, platform::File copy, platform::File file,
                       std::int64_t oldSize, bool mayHoldHoles, HeldReports& reports,
                       ConversionBuffers& buffers);
