// No argument comes out longer than the text it was split from, and each
// one's NUL takes the place of the blank (or the NUL) that ended it, so one
// block as long as the line holds them all, and no write can overrun it.
#include "cli/command_line.h"

#include <cstring>

namespace {

constexpr std::size_t kLargestBlock = 0x7FFFFFFF;

class Splitter {
public:
    Splitter(const char* line, const platform::LeadBytes& leadBytes, char* out)
        : in_(line), leadBytes_(leadBytes), out_(out) {}

    bool AtEnd() const { return *in_ == '\0'; }

    void SkipBlanks() {
        while (IsBlank(*in_))
            ++in_;
    }

    // The program's name: quotes toggle and are dropped, nothing else is
    // special. Gives where its text starts.
    char* TakeProgramName() {
        char* start = out_;
        bool quoted = false;
        while (!AtEnd() && (quoted || !IsBlank(*in_))) {
            if (*in_ == '"') {
                quoted = !quoted;
                ++in_;
                continue;
            }
            CopyCharacter();
        }
        *out_++ = '\0';
        return start;
    }

    char* TakeArgument() {
        char* start = out_;
        bool quoted = false;
        while (!AtEnd() && (quoted || !IsBlank(*in_))) {
            if (*in_ == '\\') {
                if (TakeBackslashes())
                    continue;
            }
            if (*in_ == '"') {
                if (quoted && in_[1] == '"') {
                    *out_++ = '"';
                    in_ += 2;
                    quoted = false;
                } else {
                    quoted = !quoted;
                    ++in_;
                }
                continue;
            }
            CopyCharacter();
        }
        *out_++ = '\0';
        return start;
    }

private:
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

    // A two-byte character goes over whole, so its second byte is never
    // seen as a quote, backslash or blank.
    void CopyCharacter() {
        for (std::int32_t left = leadBytes_.CharacterLength(in_); left > 0; --left)
            *out_++ = *in_++;
    }

    // A run of backslashes. Before a double quote, every two give one and an
    // odd one makes the quote literal; elsewhere they stay as they are.
    // Gives false when a double quote is left for the caller to take.
    bool TakeBackslashes() {
        std::size_t run = 0;
        while (in_[run] == '\\')
            ++run;
        if (in_[run] != '"') {
            std::memcpy(out_, in_, run);
            out_ += run;
            in_ += run;
            return true;
        }
        std::memset(out_, '\\', run / 2);
        out_ += run / 2;
        in_ += run;
        if (run % 2 == 0)
            return false;
        *out_++ = '"';
        ++in_;
        return true;
    }

    const char* in_;
    const platform::LeadBytes& leadBytes_;
    char* out_;
};

} // namespace

SplitArguments::SplitArguments(const char* commandLine, const platform::LeadBytes& leadBytes) {
    const std::size_t length = std::strlen(commandLine);
    // Every argument but the program's name needs a byte and a blank before
    // it, so there are at most length / 2 + 1 of them, and a null after.
    const std::size_t most = length / 2 + 2;
    // A longer line than a block can hold is no line a system hands over.
    if (length >= kLargestBlock / sizeof(char*))
        return;
    text_.reset(static_cast<char*>(AllocBlock(static_cast<std::int32_t>(length + 1))));
    std::unique_ptr<char*, BlockFreer> values(
        static_cast<char**>(AllocBlock(static_cast<std::int32_t>((most + 1) * sizeof(char*)))));
    if (!text_ || !values)
        return;

    Splitter splitter(commandLine, leadBytes, text_.get());
    values.get()[count_++] = splitter.TakeProgramName();
    for (;;) {
        splitter.SkipBlanks();
        if (splitter.AtEnd())
            break;
        values.get()[count_++] = splitter.TakeArgument();
    }
    values.get()[count_] = nullptr;
    values_ = std::move(values);
}
