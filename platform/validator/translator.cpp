/*
 * Keeps plain templates, plural templates and per-rule translation functions in three maps and
 * turns field errors into text with them. Translate finds the function by rule tag and passes it
 * this translator, so that it can call T or C, which pick a template and fill it through
 * FillPlaceholders. Duplicate registrations and missing templates come back as errors; Translate
 * replaces them by a fallback sentence.
 */
#include "platform/validator/translator.h"

#include <vector>

namespace platform::validator {

// Works in a single pass over the template, so braces inside an inserted parameter are not
// expanded again.
std::string FillPlaceholders(std::string_view text,
                             std::initializer_list<std::string_view> params) {
  std::vector<std::string_view> p(params);
  std::string out;
  out.reserve(text.size() + 32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      size_t j = i + 1;
      size_t n = 0;
      // At most three digits are read, which keeps n below 1000. "{1000}" therefore stops before
      // its last 0, finds no "}" there and stays as text.
      while (j < text.size() && text[j] >= '0' && text[j] <= '9' && j - i <= 3)
        n = n * 10 + static_cast<size_t>(text[j++] - '0');
      if (j > i + 1 && j < text.size() && text[j] == '}' && n < p.size()) {
        out += p[n];
        // Leaves i on the closing brace; the loop's increment steps past it.
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

Status Translator::Add(std::string_view key, std::string_view text) {
  if (!texts_.emplace(std::string(key), std::string(text)).second)
    return Error("translator: key \"" + std::string(key) + "\" is already registered");
  return Ok();
}

Status Translator::AddCardinal(std::string_view key, std::string_view text,
                               PluralCategory category) {
  // The first use of a key creates six empty slots, so a duplicate means the same key and
  // category, not the key alone.
  auto& slot = cardinals_[std::string(key)][static_cast<size_t>(category)];
  if (slot)
    return Error("translator: cardinal key \"" + std::string(key) + "\" is already registered");
  slot = std::string(text);
  return Ok();
}

Status Translator::AddTranslation(std::string_view tag, TranslateFn fn) {
  if (!translations_.emplace(std::string(tag), std::move(fn)).second)
    return Error("translator: rule \"" + std::string(tag) + "\" already has a translation");
  return Ok();
}

Result<std::string> Translator::T(std::string_view key,
                                  std::initializer_list<std::string_view> params) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) return Error("translator: no template \"" + std::string(key) + "\"");
  return FillPlaceholders(it->second, params);
}

Result<std::string> Translator::C(std::string_view key, double n, int digits,
                                  std::string_view number) const {
  auto it = cardinals_.find(key);
  if (it == cardinals_.end())
    return Error("translator: no cardinal template \"" + std::string(key) + "\"");
  // n and digits only choose the category; the caller's number is what gets shown, so digits must
  // match how it is written.
  const auto& text = it->second[static_cast<size_t>(locale_->Cardinal(n, digits))];
  if (!text)
    return Error("translator: cardinal template \"" + std::string(key) + "\" lacks a category");
  return FillPlaceholders(*text, {number});
}

std::string Translator::Translate(const FieldError& e) const {
  if (auto it = translations_.find(e.tag); it != translations_.end()) {
    if (auto msg = it->second(*this, e); msg.ok()) return std::move(msg).value();
  }
  return "поле " + e.name + " не проходит правило " + std::string(e.tag);
}

}  // namespace platform::validator
