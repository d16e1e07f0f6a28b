// What a conversion costs the system, without the translation: the backup
// copy, then the backup read and the file written over in place in pieces
// of a chosen size, its length set at the end, through the same platform
// calls as the program. With the program's own piece size it is the floor
// that no translation can go below; other sizes show why that size was
// chosen.
//
//   eolmend_io_floor FILE PIECE_SIZE     backs FILE up to FILE.BAK and rewrites it
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: eolmend_io_floor FILE PIECE_SIZE\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    const std::string backup = name + ".BAK";
    const auto pieceSize = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    if (pieceSize <= 0 || pieceSize % 4096 != 0)
        return 2;
    platform::System& system = platform::Native();
    const platform::OpenResult lock = system.OpenLocked(name.c_str());
    // As the program makes a backup where none is: the copy is made there.
    if (!lock.status || !system.CopyToNewFile(lock.file, name.c_str(), backup.c_str()))
        return 1;
    const platform::OpenResult input = system.OpenRead(backup.c_str());
    const platform::OpenResult output = system.OpenWrite(name.c_str());
    if (!input.status || !output.status)
        return 1;
    // Page-aligned, as the program's own buffer.
    const std::unique_ptr<char, decltype(&std::free)> piece(
        static_cast<char*>(std::aligned_alloc(4096, static_cast<std::size_t>(pieceSize))),
        &std::free);
    std::int64_t written = 0;
    for (;;) {
        const platform::ReadResult got = system.Read(input.file, piece.get(), pieceSize);
        if (!got.status)
            return 1;
        if (got.bytes == 0)
            break;
        if (!system.Write(output.file, piece.get(), got.bytes))
            return 1;
        written += got.bytes;
    }
    const bool done = system.SetLength(output.file, written).ok() & system.Close(input.file).ok() &
                      system.Close(output.file).ok();
    system.ReleaseLock(lock.file);
    return done ? 0 : 1;
}
