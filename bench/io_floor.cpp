// What a conversion costs the system, without the translation: the backup
// copy, then the backup read and the file written in pieces of a chosen
// size, through the same platform calls as the program. With pieces of
// 4,096 bytes (the size of the program's stream buffers) it is the floor
// that no translation can go below; with larger pieces it shows what larger
// buffers would give.
//
//   eolmend_io_floor FILE PIECE_SIZE     backs FILE up to FILE.BAK and rewrites it
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: eolmend_io_floor FILE PIECE_SIZE\n", stderr);
        return 2;
    }
    const std::string name = argv[1];
    const std::string backup = name + ".BAK";
    const std::string temporary = name + ".tmp";
    const auto pieceSize = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    if (pieceSize <= 0)
        return 2;
    platform::System& system = platform::Native();
    const platform::OpenResult lock = system.OpenLocked(name.c_str());
    if (!lock.status || !system.CopyToNewFile(lock.file, name.c_str(), temporary.c_str()) ||
        !system.Rename(temporary.c_str(), backup.c_str()))
        return 1;
    const platform::OpenResult input = system.OpenRead(backup.c_str());
    const platform::OpenResult output = system.OpenWrite(name.c_str());
    if (!input.status || !output.status)
        return 1;
    std::vector<char> piece(static_cast<std::size_t>(pieceSize));
    for (;;) {
        const platform::ReadResult got = system.Read(input.file, piece.data(), pieceSize);
        if (!got.status)
            return 1;
        if (got.bytes == 0)
            break;
        if (!system.Write(output.file, piece.data(), got.bytes))
            return 1;
    }
    const bool closed = system.Close(input.file).ok() & system.Close(output.file).ok();
    system.ReleaseLock(lock.file);
    return closed ? 0 : 1;
}
