// The rule is chosen at the first piece, which holds the file's first two
// bytes wherever the file is read in pieces of more than one byte; until
// then both translations wait, each at its start.
#include "text/text_translation.h"

// Picks one of two translations by the input's declared length and first two bytes, then sends
// every later piece to that one. The translations keep their own state between pieces, so pieces
// must come in input order. A mark counts only with an even length: FF FE in a file of 5 bytes
// gives Bytes.
TextUnits UnitsOf(const char* firstTwo, std::int64_t size) {
    if (size < 2 || size % 2 != 0)
        return TextUnits::Bytes;
    const auto first = static_cast<unsigned char>(firstTwo[0]);
    const auto second = static_cast<unsigned char>(firstTwo[1]);
    if (first == 0xFF && second == 0xFE)
        return TextUnits::Utf16LittleEndian;
    if (first == 0xFE && second == 0xFF)
        return TextUnits::Utf16BigEndian;
    return TextUnits::Bytes;
}

TextTranslation::TextTranslation(std::int64_t inputSize, TranslationPath path)
    : inputSize_(inputSize), path_(path), bytes_(path), units16_(UnitOrder::LittleEndian, path) {}

bool TextTranslation::Ended() const {
    return units_ == TextUnits::Bytes ? bytes_.Ended() : units16_.Ended();
}

// Zeros before the choice may be the bytes it rests on, so they must go through Translate.
bool TextTranslation::PassZeros(std::int64_t count) {
    if (!chosen_)
        return false;
    return units_ == TextUnits::Bytes ? bytes_.PassZeros() : units16_.PassZeros(count);
}

std::size_t TextTranslation::TranslateByRule(const char* in, std::size_t size, char* out) {
    return units_ == TextUnits::Bytes ? bytes_.Translate(in, size, out)
                                      : units16_.Translate(in, size, out);
}

std::size_t TextTranslation::Translate(const char* in, std::size_t size, char* out) {
    if (chosen_ || size == 0)
        return TranslateByRule(in, size, out);
    // An input of one byte is not held, since no second byte would come to release it.
    if (!holdsFirst_ && size == 1 && inputSize_ >= 2) {
        holdsFirst_ = true;
        first_ = in[0];
        return 0;
    }
    char firstTwo[2] = {in[0], size > 1 ? in[1] : '\0'};
    if (holdsFirst_) {
        firstTwo[0] = first_;
        firstTwo[1] = in[0];
    }
    units_ = UnitsOf(firstTwo, inputSize_);
    // Replacing the whole object loses nothing, as it has taken no input yet.
    if (units_ == TextUnits::Utf16BigEndian)
        units16_ = Utf16Translation(UnitOrder::BigEndian, path_);
    chosen_ = true;
    if (!holdsFirst_)
        return TranslateByRule(in, size, out);
    // By units this writes 0 and the byte waits in units16_; by bytes a held LF writes 2, so the
    // piece's output starts at out + 2.
    const std::size_t held = TranslateByRule(&first_, 1, out);
    return held + TranslateByRule(in, size, out + held);
}
