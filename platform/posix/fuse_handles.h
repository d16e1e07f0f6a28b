// What files on a FUSE volume need of their own: whether a descriptor is
// on one, a second handle for a file's writes, and a copy opened again so
// that it reads what was written to it. The drivers of FAT, exFAT and NTFS
// lose or misplace writes made through a handle that has read, and serve a
// new file's reads from the file as it was opened.
#pragma once

#include "platform/platform.h"
#include "platform/posix/file_calls.h"

#include <sys/types.h>

namespace platform::posix {

// Whether the volume of `fd` is served by a FUSE driver.
bool OnFuse(int fd);
// OnFuse for the file `fd` on `volume`, asked once a volume.
bool VolumeOnFuse(int fd, VolumeFacts& volume);

// The handle to write the file `fd` through: its own for writes where it
// has one, else `fd`.
int WriterOf(int fd);
// Gives the file `fd`, open for writing on FUSE, a handle of its own for
// writes; false, with errno set, where none could be opened or kept.
bool OpenWriter(int fd);
// Closes the file's own handle for writes, where it has one.
void CloseWriter(int fd);

// Makes the copy `fd`, whole and now named `name` in `folder`, read its
// bytes back where it lies on FUSE, by opening it again in its place.
Status ReadableAgainOnFuse(Folder folder, int fd, const char* name);

} // namespace platform::posix
