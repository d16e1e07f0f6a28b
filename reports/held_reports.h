// The reports of one file's conversion, held until the file is done so that
// a run that works on several files at once still tells each file's
// failures together and in the order of the names.
#pragma once

#include "reports/messages.h"

class HeldReports {
public:
    void Add(const Message& message, platform::Status failure,
             FailedCall call = FailedCall::Other) {
        // No conversion meets more failures than this before it ends.
        if (count_ < kMost)
            held_[count_++] = {&message, failure, call};
    }

    // Writes every held report to standard error, oldest first.
    void Tell() {
        for (int i = 0; i < count_; ++i)
            Report(*held_[i].message, held_[i].failure, held_[i].call);
        count_ = 0;
    }

private:
    static constexpr int kMost = 4;
    struct Held {
        const Message* message;
        platform::Status failure;
        FailedCall call;
    };
    Held held_[kMost] = {};
    int count_ = 0;
};
