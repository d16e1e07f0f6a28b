// A file of the System in use, open for one conversion: the reader's piece
// source when opened for reading, the writer's sink when opened for writing.
// It closes the file when it goes out of scope, unless closed before.
#pragma once

#include "convert/text_reader.h"
#include "convert/text_writer.h"
#include "platform/platform.h"

class OpenedFile final : public PieceSource, public HandOverSink {
public:
    // Takes over the file of `opened`; holds none when the open failed.
    OpenedFile(platform::System& system, platform::OpenResult opened)
        : system_(system), file_(opened.file) {}
    ~OpenedFile() override { Close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    platform::ReadResult ReadPiece(char* into, std::int32_t size) override {
        return system_.Read(file_, into, size);
    }
    platform::Status HandOver(const char* bytes, std::int32_t size) override {
        return system_.Write(file_, bytes, size);
    }

    // Closes the file now; closing again does nothing.
    platform::Status Close() {
        if (file_ == platform::kNoFile)
            return {};
        const platform::File file = file_;
        file_ = platform::kNoFile;
        return system_.Close(file);
    }

private:
    platform::System& system_;
    platform::File file_;
};
