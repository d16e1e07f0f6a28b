// Reads the block log of block_log (power_log.h).
//
//   log_replay list LOG                 one line per record, in order: "w",
//                                       its offset and size for a write, "f"
//                                       for a flush
//   log_replay apply LOG IMAGE FROM TO  writes the writes among records FROM
//                                       to TO - 1 (counted from 0) onto IMAGE
//
// Applying records 0 to N - 1 to the image the log started on gives the
// disk as a power cut just after the Nth record would have left it, had
// the disk kept its writes in the order it was sent them.
#include "power_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class LogReader {
public:
    explicit LogReader(const char* path) : file_(std::fopen(path, "rbe")), path_(path) {
        char magic[sizeof power_log::kMagic];
        if (!file_ || std::fread(magic, 1, sizeof magic, file_) != sizeof magic ||
            std::memcmp(magic, power_log::kMagic, sizeof magic) != 0)
            Fail("not a block log");
    }
    ~LogReader() {
        if (file_)
            std::fclose(file_);
    }
    LogReader(const LogReader&) = delete;
    LogReader& operator=(const LogReader&) = delete;

    // The next record's header, or false at the end of the log. A log cut
    // inside a record is an error: block_log writes whole records.
    bool Next(power_log::RecordHeader& header) {
        const std::size_t got = std::fread(&header, 1, sizeof header, file_);
        if (got == 0 && std::feof(file_))
            return false;
        if (got != sizeof header)
            Fail("cut inside a record");
        if (header.kind != static_cast<std::uint32_t>(power_log::Kind::Write) &&
            header.kind != static_cast<std::uint32_t>(power_log::Kind::Flush))
            Fail("unknown record");
        return true;
    }
    void ReadData(std::vector<char>& data, std::uint32_t size) {
        data.resize(size);
        if (std::fread(data.data(), 1, size, file_) != size)
            Fail("cut inside a record");
    }
    void SkipData(std::uint32_t size) {
        if (std::fseek(file_, size, SEEK_CUR) != 0)
            Fail("cut inside a record");
    }

private:
    [[noreturn]] void Fail(const char* why) {
        std::fprintf(stderr, "log_replay: %s: %s\n", path_, why);
        std::exit(1);
    }

    std::FILE* file_;
    const char* path_;
};

bool IsWrite(const power_log::RecordHeader& header) {
    return header.kind == static_cast<std::uint32_t>(power_log::Kind::Write);
}

int List(const char* logPath) {
    LogReader log(logPath);
    power_log::RecordHeader header;
    while (log.Next(header)) {
        if (!IsWrite(header)) {
            std::fputs("f\n", stdout);
            continue;
        }
        std::printf("w %llu %u\n", static_cast<unsigned long long>(header.offset), header.size);
        log.SkipData(header.size);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Apply(const char* logPath, const char* imagePath, long from, long to) {
    LogReader log(logPath);
    const int image = ::open(imagePath, O_WRONLY | O_CLOEXEC);
    if (image < 0) {
        std::perror(imagePath);
        return 1;
    }
    std::vector<char> data;
    power_log::RecordHeader header;
    for (long index = 0; index < to && log.Next(header); ++index) {
        if (!IsWrite(header))
            continue;
        if (index < from) {
            log.SkipData(header.size);
            continue;
        }
        log.ReadData(data, header.size);
        if (::pwrite(image, data.data(), data.size(), static_cast<off_t>(header.offset)) !=
            static_cast<ssize_t>(data.size())) {
            std::perror(imagePath);
            return 1;
        }
    }
    return ::close(image) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2]);
    if (argc == 6 && std::strcmp(argv[1], "apply") == 0)
        return Apply(argv[2], argv[3], std::strtol(argv[4], nullptr, 10),
                     std::strtol(argv[5], nullptr, 10));
    std::fprintf(stderr, "usage: log_replay list LOG\n"
                         "       log_replay apply LOG IMAGE FROM TO\n");
    return 2;
}
