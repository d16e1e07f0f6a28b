// What the fault and allocation campaigns share: a folder of files that a
// run converts (multi-piece ones with CRs at the edges of the pieces the
// files are read in, a line longer than a chunk, an empty file, a file cut
// by 0x1A) with the bytes each must hold afterwards, and the run itself.
//
// The run is the program's two phases, the search collecting the names and
// then their conversion, over a name list of the campaign's own: every run
// starts from an empty list, and all its blocks are given back when it ends.
#pragma once

#include "tests/support/fault_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reliability {

struct CampaignFile {
    std::string name;
    std::string backupName;
    std::string original;
    std::string converted;
};

// The most bytes one read of a campaign run gives.
inline constexpr std::int32_t kCampaignPiece = 4096;

// The files, in the order of the run's list.
const std::vector<CampaignFile>& CampaignFiles();

// The pattern that matches every campaign file and none of their backups.
inline constexpr const char* kCampaignPattern = "*.txt";

// Writes every campaign file into the working folder.
void WriteCampaignFiles();

// What one run left behind.
struct RunOutcome {
    std::string errorOutput;     // all that went to standard error
    std::size_t openFiles = 0;   // files opened and never closed
    std::size_t blocksAsked = 0; // requests to AllocBlock, failed ones too
    std::size_t blocksGivenBack = 0;
};

// One run over the files of the working folder: collects the names that
// match kCampaignPattern into a list of this capacity and growth step,
// converts them, and destroys the list. File calls go to `files`, whose
// reads give at most kCampaignPiece bytes; the
// standard streams are kept in memory; the `failingAllocation`th request
// to AllocBlock fails (none when 0).
RunOutcome RunCampaign(testing_support::FaultSystem& files, std::int32_t listCapacity,
                       std::int32_t listGrowth, int failingAllocation = 0);

// What a file and its backup hold after a run.
struct FileState {
    std::string now;
    std::string backup;
};
FileState StateOf(const CampaignFile& file);

// Converted, with its old bytes in the backup.
bool FullyConverted(const CampaignFile& file, const FileState& state);

} // namespace reliability
