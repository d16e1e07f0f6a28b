// The Linux side of a Windows test under Wine: the Unix modes of the files
// a run makes, which the Windows calls show only in part (Wine builds a
// file's access list from its mode, and no list shows the group's bits),
// read and set by the Linux commands themselves.
#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// Whether the test runs under Wine, whose Linux side the calls below reach.
bool UnderWine();

// The permission bits of `file` as stat shows them on the Linux side, as a
// number ("600"); "<no answer>" where none came. `captureFolder` holds the
// answer on its way, outside the working folder.
std::string LinuxModeOf(const std::filesystem::path& file,
                        const std::filesystem::path& captureFolder);

// Sets the permission bits of `file` on the Linux side (chmod, `mode` as a
// number), and gives them as stat then shows them.
std::string SetLinuxMode(const std::filesystem::path& file, const std::string& mode,
                         const std::filesystem::path& captureFolder);

} // namespace e2e
