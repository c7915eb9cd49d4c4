/*
 * Supplies the steps that ForEachWord puts together: decode a code point with ICU, decide its part
 * in a word, fold it and encode it again. SplitWords collects what that loop reports.
 */
#include "platform/search/words.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace platform::search {

char32_t NextCodePoint(std::string_view s, size_t& i) {
  // The caller keeps i below s.size(), since the macro reads the first byte without a check;
  // offsets pass through int32_t, which bounds the length of the text.
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const auto n = static_cast<int32_t>(s.size());
  auto at = static_cast<int32_t>(i);
  UChar32 c = 0;
  U8_NEXT(p, at, n, c);
  i = static_cast<size_t>(at);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void AppendUtf8(std::string& out, char32_t c) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
  // A value with no UTF-8 form, such as a surrogate, appends nothing.
  if (error) return;
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
}

WordChar ClassifyChar(char32_t c) {
  if (c < 0x80) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return alnum ? WordChar::kPart : WordChar::kSeparator;
  }
  if (c == 0x00AD || c == 0x0301) return WordChar::kIgnored;  // soft hyphen, stress mark
  return u_isalnum(static_cast<UChar32>(c)) ? WordChar::kPart : WordChar::kSeparator;
}

char32_t FoldChar(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + ('a' - 'A');
  if (c < 0x80) return c;
  auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  // Lowering comes first, so this one comparison covers both "Ё" and "ё".
  return lower == U'ё' ? U'е' : lower;
}

std::vector<Word> SplitWords(std::string_view text) {
  std::vector<Word> words;
  // The copy is needed: ForEachWord reuses one Word for the whole text.
  ForEachWord(text, [&](const Word& w) { words.push_back(w); });
  return words;
}

}  // namespace platform::search
