// Made-up inputs for the benchmark: text of printable ASCII in lines of
// random length, and file names, the same for the same seed on every
// machine and with every compiler.
//
// For the benchmark and the micro-benchmarks only; nothing of the program
// uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SampleText {
public:
    explicit SampleText(std::uint64_t startState) : state_(startState) {}

    // Appends lines of 0 to 80 printable bytes, each ended by `lineEnd`,
    // until the same lines ended by LF alone would hold `lfSize` bytes; the
    // last line is cut so that they do exactly, and still ends.
    void AppendLines(std::string& out, std::size_t lfSize, std::string_view lineEnd);

    // Appends one line of `size` bytes with its LF (no other line end).
    void AppendLine(std::string& out, std::size_t size);

    // A number from 0 to `most`, each as likely.
    std::size_t UpTo(std::size_t most);

    // `count` different names of 8 random letters of either case and ".txt",
    // in the order they were drawn.
    std::vector<std::string> Names(std::size_t count);

private:
    std::uint64_t Next();
    char Printable();

    std::uint64_t state_;
};
