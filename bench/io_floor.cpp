// What a conversion costs the system, without the translation: the copy of
// the file's old bytes made and put on disk with its name, then read back
// and written over the file in place in pieces of a chosen size, as many
// bytes as its conversion has, and the file put on disk, through the same
// platform calls as the program. With the program's own piece size it is
// the floor that no translation can go below; other sizes show why that
// size was chosen.
//
//   eolmend_io_floor FILE PIECE_SIZE [LENGTH]
//       backs FILE up to FILE.BAK and rewrites it with LENGTH bytes (by
//       default its own length): each piece of its old bytes written in
//       its place, or as many times over as LENGTH is to the file's length
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: eolmend_io_floor FILE PIECE_SIZE [LENGTH]\n", stderr);
        return 2;
    }
    const std::string path = argv[1];
    const auto split = static_cast<std::size_t>(platform::PatternFolderLength(path.c_str()));
    const std::string name = path.substr(split);
    const std::string backup = name + ".BAK";
    const auto pieceSize = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
    if (pieceSize <= 0 || pieceSize % 4096 != 0)
        return 2;
    platform::System& system = platform::Native();
    const platform::FolderResult folder = system.HoldFolder(path.substr(0, split).c_str());
    if (!folder.status)
        return 1;
    const platform::FileToConvert file = system.OpenToConvert(folder.folder, name.c_str());
    if (!file.status || !system.TryLock(file.file))
        return 1;
    const std::int64_t length = argc == 4 ? std::strtoll(argv[3], nullptr, 10) : file.size;
    if (length < 0 || (length > 0 && file.size == 0))
        return 2;
    // As the program makes a file's copy: new, filled, on disk with its
    // name before the file is written over.
    const std::string temporary = name + ".~00";
    const platform::NewCopy copy = system.CreateCopy(folder.folder, file, temporary.c_str());
    if (!copy.status ||
        !system.CopyBytes(folder.folder, file.file, copy.file, file.size, file.mayHoldHoles) ||
        !system.NameCopy(folder.folder, copy.file, copy.named ? temporary.c_str() : nullptr,
                         backup.c_str()) ||
        !system.Flush(copy.file) || !system.FlushDirectory(folder.folder))
        return 1;
    // Page-aligned, as the program's own buffer.
    const std::unique_ptr<char, decltype(&std::free)> piece(
        static_cast<char*>(std::aligned_alloc(4096, static_cast<std::size_t>(pieceSize))),
        &std::free);
    // Each piece is read once and written as many times over as the
    // conversion's length asks, where the program writes it translated.
    std::int64_t read = 0;
    std::int64_t written = 0;
    while (read < file.size) {
        const platform::ReadResult got = system.ReadAt(copy.file, piece.get(), pieceSize, read);
        if (!got.status || got.bytes == 0)
            return 1;
        read += got.bytes;
        const std::int64_t owed = read == file.size ? length : read * length / file.size;
        while (written < owed) {
            const std::int32_t size =
                owed - written < got.bytes ? static_cast<std::int32_t>(owed - written) : got.bytes;
            if (!system.WriteAt(file.file, piece.get(), size, written))
                return 1;
            written += size;
        }
    }
    if (length < file.size && !system.SetLength(file.file, length))
        return 1;
    const bool done =
        system.Flush(file.file).ok() & system.Close(copy.file).ok() & system.Close(file.file).ok();
    return done ? 0 : 1;
}
