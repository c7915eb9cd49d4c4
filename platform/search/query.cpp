/*
 * Turns what a reader typed into a bounded list of parts, and that list into a boolean full-text
 * query. ParseQuery first cleans and cuts the text, then takes it piece by piece and stores the
 * index terms of each piece; BooleanQuery writes the parts out with phrases as pair terms, and
 * WantedTerms collects the single terms for marking. BooleanParts and BooleanText work on the
 * written form alone, reading it back into terms and writing it again.
 */
#include "platform/search/query.h"

#include "platform/core/ascii.h"
#include "platform/search/terms.h"
#include "platform/search/words.h"

namespace platform::search {
namespace {

// The range check comes before the cast, which keeps only the low byte: U+0120 would otherwise
// pass for a blank (0x20).
bool IsBlank(char32_t c) { return c < 0x80 && ascii::IsHtmlSpace(static_cast<char>(c)); }

// The first kMaxQueryChars characters of raw without blanks around them, as valid
// UTF-8, with each control character as a blank.
std::string CutChars(std::string_view raw) {
  // Leading blanks are skipped without being counted, inner ones count. Trailing ones go after the
  // cut, so the result may be shorter than the limit; looking at the last byte is enough, as no
  // byte of a longer UTF-8 sequence is ASCII.
  std::string out;
  size_t i = 0, chars = 0;
  while (i < raw.size() && chars < kMaxQueryChars) {
    char32_t c = NextCodePoint(raw, i);
    if (c < 0x20 || c == 0x7f) c = ' ';
    if (out.empty() && IsBlank(c)) continue;
    AppendUtf8(out, c);
    ++chars;
  }
  while (!out.empty() && ascii::IsHtmlSpace(out.back())) out.pop_back();
  return out;
}

// One piece of the query: a quoted phrase or a run without blanks.
struct Piece {
  std::string_view text;
  bool excluded = false;
  size_t end = 0;  // where the piece ends in the query
};

// Moves i past at least one character whenever any is left, which is what ends ParseQuery's loop.
// A quote also ends a run: a"b c" gives the piece a and then the phrase.
Piece NextPiece(std::string_view s, size_t& i) {
  while (i < s.size() && ascii::IsHtmlSpace(s[i])) ++i;
  Piece p;
  if (i < s.size() && s[i] == '-') {
    p.excluded = true;
    ++i;
  }
  if (i < s.size() && s[i] == '"') {
    size_t close = s.find('"', i + 1);
    if (close == std::string_view::npos) close = s.size();
    p.text = s.substr(i + 1, close - i - 1);
    i = close < s.size() ? close + 1 : close;
  } else {
    size_t start = i;
    while (i < s.size() && !ascii::IsHtmlSpace(s[i]) && s[i] != '"') ++i;
    p.text = s.substr(start, i - start);
  }
  p.end = i;
  return p;
}

}  // namespace

Query ParseQuery(std::string_view raw) {
  Query q;
  q.text = CutChars(raw);
  std::string_view s = q.text;
  size_t i = 0, words = 0, kept_end = 0;
  while (i < s.size() && words < kMaxQueryWords) {
    Piece piece = NextPiece(s, i);
    QueryPart part{.terms = {}, .excluded = piece.excluded};
    size_t last_word_end = 0;
    bool dropped = false;
    ForEachWord(piece.text, [&](const Word& w) {
      // The limit can fall inside a phrase: its first words stay as a shorter part, and the flag
      // tells that the text must be cut there too.
      if (words == kMaxQueryWords) {
        dropped = true;
        return;
      }
      ++words;
      part.terms.push_back(IndexTerm(w.folded));
      last_word_end = w.end;
    });
    if (part.terms.empty()) {
      kept_end = piece.end;
      continue;
    }
    // A piece cut after the last word kept ends there; one kept whole keeps its closing quote.
    const size_t piece_start = static_cast<size_t>(piece.text.data() - s.data());
    // Word offsets count from the start of the piece's text. For a b c d e f g h i "j k l" that
    // text starts at byte 19 and j ends at 1, so 20 bytes are kept, without a closing quote.
    kept_end = dropped ? piece_start + last_word_end : piece.end;
    q.parts.push_back(std::move(part));
  }
  // Done last, since s and the pieces view q.text. With exactly ten words it also drops whatever
  // follows the last piece read.
  if (words == kMaxQueryWords) q.text.resize(kept_end);
  return q;
}

namespace {

// A word as its term, a phrase as its pair terms: "+t", "+p1" or "+(+p1 +p2 ...)".
void AppendPart(std::string& out, const QueryPart& part) {
  out += part.excluded ? '-' : '+';
  if (part.terms.size() == 1) {
    out += part.terms[0];
    return;
  }
  const bool group = part.terms.size() > 2;
  if (group) out += '(';
  for (size_t i = 1; i < part.terms.size(); ++i) {
    if (group) out += i > 1 ? " +" : "+";
    out += PairTerm(part.terms[i - 1], part.terms[i]);
  }
  if (group) out += ')';
}

}  // namespace

std::string BooleanQuery(const Query& q) {
  std::string out;
  bool required = false;
  for (const QueryPart& part : q.parts) {
    if (!out.empty()) out += ' ';
    AppendPart(out, part);
    required = required || !part.excluded;
  }
  return required ? out : std::string();
}

namespace {

// The term that starts at s[i], up to a blank or a parenthesis.
std::string_view TermAt(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && s[i] != ' ' && s[i] != '(' && s[i] != ')') ++i;
  return s.substr(start, i - start);
}

}  // namespace

std::vector<BooleanPart> BooleanParts(std::string_view b) {
  std::vector<BooleanPart> parts;
  size_t i = 0;
  while (i < b.size()) {
    if (b[i] == ' ') {
      ++i;
      continue;
    }
    if (b[i] != '+' && b[i] != '-') break;
    BooleanPart part{.terms = {}, .excluded = b[i] == '-', .phrase = false};
    ++i;
    if (i < b.size() && b[i] == '(') {
      ++i;
      while (i < b.size() && b[i] != ')') {
        if (b[i] == ' ' || b[i] == '+') {
          ++i;
          continue;
        }
        std::string_view term = TermAt(b, i);
        // Only a nested "(" leads here, as the other stops are handled above; going on would never
        // move i.
        if (term.empty()) return parts;
        part.terms.emplace_back(term);
      }
      // The group was never closed, so it is left out as a whole.
      if (i == b.size()) return parts;
      ++i;
    } else {
      std::string_view term = TermAt(b, i);
      if (term.empty()) return parts;
      part.terms.emplace_back(term);
    }
    part.phrase = part.terms.size() > 1 || IsPairTerm(part.terms[0]);
    parts.push_back(std::move(part));
  }
  return parts;
}

std::string BooleanText(const std::vector<BooleanPart>& parts) {
  std::string out;
  for (const BooleanPart& part : parts) {
    if (!out.empty()) out += ' ';
    out += part.excluded ? '-' : '+';
    if (part.terms.size() == 1) {
      out += part.terms[0];
      continue;
    }
    out += '(';
    for (size_t i = 0; i < part.terms.size(); ++i) {
      out += i > 0 ? " +" : "+";
      out += part.terms[i];
    }
    out += ')';
  }
  return out;
}

// Holds the terms of single words even for a phrase, never pair terms, so that they can be
// compared word by word with a text. A term that is also excluded elsewhere stays in.
std::set<std::string> WantedTerms(const Query& q) {
  std::set<std::string> terms;
  for (const QueryPart& part : q.parts)
    if (!part.excluded) terms.insert(part.terms.begin(), part.terms.end());
  return terms;
}

}  // namespace platform::search
