// UTF-8: decoding and encoding single code points, the one place that knows
// the byte patterns. Decoding is strict, as RFC 3629 has it: overlong forms,
// surrogates (U+D800..U+DFFF) and values past U+10FFFF are not well-formed, so
// a text that passes here is one every browser, parser and database reads the
// same way. Callers decide what an ill-formed byte means to them (replace it,
// skip it, refuse the text).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;  // U+FFFD REPLACEMENT CHARACTER
inline constexpr size_t kMaxSequence = 4;

// One decoded code point and the number of bytes it took. size is 0 when the
// text does not start (or, for DecodeLast, end) with a well-formed sequence;
// value is then kReplacement.
struct CodePoint {
  char32_t value = kReplacement;
  size_t size = 0;
};

// True for the bytes 0x80..0xBF, which only continue a sequence.
constexpr bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The well-formed sequence at the start of s; {kReplacement, 0} for an empty
// text, a byte that cannot start a sequence, a sequence cut short or one that
// is not well-formed.
CodePoint DecodeFirst(std::string_view s);

// The well-formed sequence that ends s; {kReplacement, 0} when s does not end
// with one.
CodePoint DecodeLast(std::string_view s);

// The number of bytes at the end of s that begin a sequence the text cuts
// short (0 to 3): what a reader of a text in pieces keeps for the next piece.
size_t IncompleteTail(std::string_view s);

// True when every byte of s belongs to a well-formed sequence.
bool IsValid(std::string_view s);

// The number of code points of a text, counting every byte that does not
// continue a sequence (so an ill-formed byte counts as one).
size_t CountCodePoints(std::string_view s);

// Appends the encoding of cp. A surrogate or a value past U+10FFFF has no
// encoding and appends U+FFFD instead.
void Append(std::string& out, char32_t cp);

// The encoding of cp, as Append writes it.
std::string Encode(char32_t cp);

}  // namespace platform::utf8
