/*
 * Converts between bytes and Base64 text in groups of three bytes and four characters, each group
 * passing through a 24-bit value. The decoder looks characters up in a reverse table built from
 * the encoder's alphabet at compile time, so the two cannot drift apart.
 */
#include "platform/core/base64.h"

#include <array>
#include <cstdint>

namespace platform {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps 'A' to 0 and '/' to 63; -1 marks bytes outside the alphabet, "=" among them.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<uint8_t>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

Error BadByte(size_t at) {
  return Error("illegal base64 data at input byte " + std::to_string(at));
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // For "f" (0x66) the top six bits are 25 and the next six 32, which gives "Zg" and then "==".
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text, Base64Padding padding) {
  if (text.size() % 4 != 0)
    return Error("illegal base64 data: length " + std::to_string(text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t pad = 0;
    // Padding is counted only in the last group; any other "=" reaches the table, gets -1 and is
    // refused.
    if (last) pad = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) {
      int8_t d = j < 4 - pad ? kDecode[static_cast<uint8_t>(text[i + j])] : 0;
      if (d < 0) return BadByte(i + j);
      v = v << 6 | uint32_t(d);
    }
    // One "=" leaves two bits of the third character over, two leave four of the second.
    uint32_t left_over = pad == 0 ? 0 : v & (pad == 1 ? 0xFF : 0xFFFF);
    // i + 3 - pad is the last character before the padding. "YR==" makes v 0x611000, whose low 16
    // bits are 0x1000, so byte 1 is reported.
    if (padding == Base64Padding::kCanonical && left_over != 0) return BadByte(i + 3 - pad);
    out += char(v >> 16);
    if (pad < 2) out += char((v >> 8) & 255);
    if (pad < 1) out += char(v & 255);
  }
  return out;
}

}  // namespace platform
