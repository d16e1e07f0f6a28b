// How a run opens the folder its pattern names, on POSIX.
//
// A run that is not root opens the folder by its path as typed, through
// every link on the way, as the system does. A run as root (on Linux)
// reaches it one part at a time from "/" or the current folder, opening no
// part through a link it has not looked at: each link's target is reached
// the same way, at most 40 links in all, as the kernel follows. A link
// that root owns is followed wherever it leads; one that another user owns
// must lead into a folder of that same user, or the walk ends as it does
// where a folder does not exist. A user who puts a link in the place of a
// folder of hers on the path so leads a root run into no folder but her
// own.
//
// Not here: the names inside the folder, which the run looks up from the
// descriptor it holds (files.cpp), never through a link at their last part.
#pragma once

namespace platform::posix {

// Opens the folder `path` ("" for the current one) as a run holds it: for
// reading where it may be read, else, where the system can, as a place for
// the *at calls only. Gives the descriptor, or -1 with errno set; ENOENT
// where a root run meets another user's link that leads out of that
// user's folders.
int OpenRunFolder(const char* path);

} // namespace platform::posix
