/*
 * Turns UTF-8 bytes into code points and back, holding no state. DecodeFirst does the strict
 * check, and DecodeLast and IsValid rely on it, so all three accept the same sequences.
 * IncompleteTail uses the same lead and second byte rules to tell a sequence that is cut short
 * from one that more bytes cannot mend.
 */
#include "platform/core/utf8.h"

namespace platform::utf8 {
namespace {

// The length a lead byte announces and the bits it carries; 0 for a byte that
// cannot start a sequence (continuation bytes, C0, C1, F5..FF).
size_t LeadLength(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// The smallest and largest second byte the lead byte allows, which rules out
// overlong forms, surrogates and values past U+10FFFF without decoding.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    // Below A0 the value would be under U+0800 and fit two bytes. The other cases work alike: ED
    // with A0 or more gives surrogates, F0 below 90 fits three bytes, and F4 above 8F passes
    // U+10FFFF.
    case 0xE0:
      return second >= 0xA0 && second <= 0xBF;
    case 0xED:
      return second >= 0x80 && second <= 0x9F;
    case 0xF0:
      return second >= 0x90 && second <= 0xBF;
    case 0xF4:
      return second >= 0x80 && second <= 0x8F;
    default:
      return IsContinuation(second);
  }
}

// Plain char may be signed, and bytes from 0x80 up would then compare as negative numbers.
unsigned char At(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

CodePoint DecodeFirst(std::string_view s) {
  if (s.empty()) return {};
  const unsigned char lead = At(s, 0);
  const size_t n = LeadLength(lead);
  if (n == 0 || s.size() < n) return {};
  if (n == 1) return {lead, 1};
  if (!SecondByteFits(lead, At(s, 1))) return {};
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // For D0 B6 that is 0x10, then 0x10 << 6 | 0x36 = 0x436.
  char32_t cp = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (!IsContinuation(At(s, i))) return {};
    cp = (cp << 6) | (At(s, i) & 0x3F);
  }
  return {cp, n};
}

CodePoint DecodeLast(std::string_view s) {
  size_t start = s.size();
  while (start > 0 && s.size() - start < kMaxSequence) {
    --start;
    if (!IsContinuation(At(s, start))) break;
  }
  CodePoint cp = DecodeFirst(s.substr(start));
  // The sequence must reach exactly to the end. In "a" followed by B6 the search stops at "a",
  // which decodes to one byte of the two, so the stray byte is refused.
  if (cp.size != s.size() - start) return {};
  return cp;
}

size_t IncompleteTail(std::string_view s) {
  for (size_t k = 1; k < kMaxSequence && k <= s.size(); ++k) {
    const size_t start = s.size() - k;
    const unsigned char lead = At(s, start);
    if (IsContinuation(lead)) continue;
    const size_t n = LeadLength(lead);
    // Either the sequence is already complete or, with n at 0, the byte can start none; in both
    // cases there is nothing to wait for.
    if (n <= k) return 0;
    if (k >= 2 && !SecondByteFits(lead, At(s, start + 1))) return 0;
    for (size_t i = start + 2; i < s.size(); ++i)
      if (!IsContinuation(At(s, i))) return 0;
    return k;
  }
  return 0;
}

bool IsValid(std::string_view s) {
  while (!s.empty()) {
    const CodePoint cp = DecodeFirst(s);
    if (cp.size == 0) return false;
    s.remove_prefix(cp.size);
  }
  return true;
}

size_t CountCodePoints(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += !IsContinuation(c);
  return n;
}

void Append(std::string& out, char32_t cp) {
  // Done before the length is chosen, so the replacement takes the three-byte branch and comes out
  // as EF BF BD.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Encode(char32_t cp) {
  std::string out;
  Append(out, cp);
  return out;
}

}  // namespace platform::utf8
