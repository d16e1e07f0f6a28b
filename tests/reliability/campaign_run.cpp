// Each file is put together from pieces whose converted form is known, so
// the expected bytes are written down rather than worked out.
#include "tests/reliability/campaign_run.h"

#include "cli/file_finder.h"
#include "cli/run.h"
#include "containers/pointer_array.h"
#include "tests/support/capture_system.h"
#include "tests/support/heap_watch.h"
#include "tests/support/temp_dir.h"

namespace reliability {
namespace {

struct Piece {
    std::string original;
    std::string converted;
};

CampaignFile Compose(const std::string& name, const std::vector<Piece>& pieces) {
    CampaignFile file{name, name.substr(0, name.rfind('.')) + ".BAK", "", ""};
    for (const Piece& piece : pieces) {
        file.original += piece.original;
        file.converted += piece.converted;
    }
    return file;
}

Piece Run(char c, std::size_t count) {
    return {std::string(count, c), std::string(count, c)};
}

std::vector<CampaignFile> MakeCampaignFiles() {
    const Piece lf{"\n", "\r\n"};
    const Piece crLf{"\r\n", "\r\n"};
    const Piece cr{"\r", "\r"};
    std::vector<Piece> crLines;
    for (int i = 0; i < 300; ++i) {
        crLines.push_back(Run('w', 12));
        crLines.push_back(crLf);
    }
    // The files are read kCampaignPiece (4,096) bytes at a time. In
    // edges.txt a CR LF pair is split by the first edge; the second edge
    // falls between two CRs that no LF follows; and a CR is the file's last
    // byte.
    return {
        Compose("crlf.txt", crLines),
        Compose(
            "edges.txt",
            {Run('a', 4095), crLf, Run('b', 4093), lf, cr, cr, {"z", "z"}, lf, Run('c', 4000), cr}),
        Compose("empty.txt", {}),
        Compose("eof.txt", {{"keep", "keep"},
                            lf,
                            {"\x1A"
                             "dropped\n",
                             ""}}),
        Compose("long.txt", {Run('L', 70000), lf, {"tail", "tail"}, lf}),
        Compose("mixed.txt", {lf, crLf, cr, crLf, {"x", "x"}}),
    };
}

} // namespace

const std::vector<CampaignFile>& CampaignFiles() {
    static const std::vector<CampaignFile> files = MakeCampaignFiles();
    return files;
}

void WriteCampaignFiles() {
    for (const CampaignFile& file : CampaignFiles())
        testing_support::WriteBytes(file.name, file.original);
}

RunOutcome RunCampaign(testing_support::FaultSystem& files, std::int32_t listCapacity,
                       std::int32_t listGrowth, int failingAllocation) {
    // Reads as small as the text streams' buffers were, so that every file
    // comes in several pieces with CRs at their edges.
    files.LimitReads(kCampaignPiece);
    testing_support::CaptureSystem capture(files);
    testing_support::ScopedSystem installed(capture);
    containers_testing::HeapWatch heap;
    if (failingAllocation > 0)
        heap.FailRequest(failingAllocation);
    {
        NameList names(listCapacity, listGrowth, 1, 1);
        FileFinder finder;
        finder.SetPattern(kCampaignPattern);
        CollectAndConvert(finder, names);
    }
    return {capture.error(), files.OpenFiles(), heap.requests.size(), heap.released.size()};
}

FileState StateOf(const CampaignFile& file) {
    return {testing_support::ReadBytes(file.name), testing_support::ReadBytes(file.backupName)};
}

bool FullyConverted(const CampaignFile& file, const FileState& state) {
    return state.now == file.converted && state.backup == file.original;
}

} // namespace reliability
