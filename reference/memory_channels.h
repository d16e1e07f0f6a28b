// In-memory ends for the text reader and writer: a source that hands out a
// string in pieces of at most a chosen size and can fail one read, and a
// sink that records each hand-over and can fail one.
#pragma once

#include "reference/reference_reader.h"
#include "reference/text_writer.h"

#include <algorithm>
#include <string>
#include <vector>

namespace testing_support {

class MemorySource final : public PieceSource {
public:
    explicit MemorySource(std::string bytes, std::int32_t largestPiece = kStreamBufferSize)
        : bytes_(std::move(bytes)), largestPiece_(largestPiece) {}

    // The `nth` read (1-based) fails with `error`.
    void FailRead(int nth, platform::Errc error) {
        failNth_ = nth;
        failError_ = error;
    }
    // The size each read asked for, in order.
    const std::vector<std::int32_t>& requests() const { return requests_; }

    platform::ReadResult ReadPiece(char* into, std::int32_t size) override {
        requests_.push_back(size);
        if (static_cast<int>(requests_.size()) == failNth_)
            return {0, {failError_}};
        const std::size_t left = bytes_.size() - position_;
        const std::size_t take = std::min(
            {left, static_cast<std::size_t>(size), static_cast<std::size_t>(largestPiece_)});
        bytes_.copy(into, take, position_);
        position_ += take;
        return {static_cast<std::int32_t>(take), {}};
    }

private:
    std::string bytes_;
    std::int32_t largestPiece_;
    std::size_t position_ = 0;
    int failNth_ = 0;
    platform::Errc failError_ = platform::Errc::Other;
    std::vector<std::int32_t> requests_;
};

class MemorySink final : public HandOverSink {
public:
    // The `nth` hand-over (1-based) fails with `error` and takes nothing.
    void FailHandOver(int nth, platform::Errc error) {
        failNth_ = nth;
        failError_ = error;
    }
    // Every hand-over that was tried, failed ones too, as its size.
    const std::vector<std::int32_t>& sizes() const { return sizes_; }
    // The bytes that were taken.
    const std::string& taken() const { return taken_; }

    platform::Status HandOver(const char* bytes, std::int32_t size) override {
        sizes_.push_back(size);
        if (static_cast<int>(sizes_.size()) == failNth_)
            return {failError_};
        taken_.append(bytes, static_cast<std::size_t>(size));
        return {};
    }

private:
    int failNth_ = 0;
    platform::Errc failError_ = platform::Errc::Other;
    std::vector<std::int32_t> sizes_;
    std::string taken_;
};

} // namespace testing_support
