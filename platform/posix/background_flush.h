// A volume flush made on a thread of its own, so that the run goes on
// copying the next files while the disk takes the last ones. One flush at
// a time, begun and awaited by one caller.
#pragma once

namespace platform::posix {

// Begins `flush(fd)` on the flush thread, started at the first flush;
// where no thread can be had, the flush is made when it is awaited.
void BeginBackgroundFlush(int fd, bool (*flush)(int fd));
// Waits for the flush begun last and tells whether it succeeded; false
// where none was begun.
bool AwaitBackgroundFlush();

} // namespace platform::posix
