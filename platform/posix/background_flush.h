// A volume flush made by a short-lived child process, so that the run goes
// on copying the next files while the disk takes the last ones. The child
// is forked with the caller's descriptors, keeps only the one it flushes
// through, flushes and ends; the caller reaps it when it awaits the
// flush. One flush at a time, begun and awaited by one caller.
#pragma once

namespace platform::posix {

// Begins `flush(fd)` in a child process; where no child can be had, the
// flush is made when it is awaited.
void BeginBackgroundFlush(int fd, bool (*flush)(int fd));
// Waits for the flush begun last and tells whether it succeeded; false
// where none was begun.
bool AwaitBackgroundFlush();

} // namespace platform::posix
