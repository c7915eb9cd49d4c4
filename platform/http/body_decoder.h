// Request body decoding by content type, independent of any record type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace platform::http {

// One value found in a body under a key.
struct BodyValue {
  enum class Type { kText, kInt, kBool, kTextList, kNull, kOther };
  std::string key;
  Type type = Type::kText;
  std::string text;               // kText
  int64_t number = 0;             // kInt
  bool flag = false;              // kBool
  std::vector<std::string> list;  // kTextList
  bool typed = false;             // from JSON: a text never converts to a number, flag or list
};

struct DecodedBody {
  // true: keys are form keys (urlencoded, multipart); false: field names (JSON, XML).
  bool by_form_key = true;
  std::vector<BodyValue> values;  // in body order
};

// Decodes body by content type (lower-cased, parameters after ";" ignored).
// An unsupported type gives HttpError 422 "Unprocessable Entity"; a malformed
// body of a supported type gives a plain error.
Result<DecodedBody> DecodeBody(std::string_view content_type, std::string_view body);

// "application/x-www-form-urlencoded" pairs, decoded; a key ending in "[]" loses it.
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(std::string_view s);
// One part of a "multipart/form-data" body; every view points into the body.
struct MultipartPart {
  std::string_view name;  // the field's name ("" when the part names none)
  bool has_name = false;
  std::string_view filename;      // as the client sent it: never a path to trust
  bool is_file = false;           // the part declares a filename
  std::string_view content_type;  // as declared, "" when absent
  std::string_view data;
};

// Every part of a "multipart/form-data" body, in body order; an error when the
// body does not follow the boundary of content_type.
Result<std::vector<MultipartPart>> MultipartParts(std::string_view content_type,
                                                  std::string_view body);
// The text fields of a "multipart/form-data" body (file parts left out).
Result<std::vector<std::pair<std::string, std::string>>> ParseMultipart(
    std::string_view content_type, std::string_view body);

// The media type of a Content-Type value: lower case, without parameters or blanks.
std::string MediaType(std::string_view content_type);

// Text conversions used when filling a record (integers: platform/core/parse_int.h).
Result<bool> ParseFlag(std::string_view s);

}  // namespace platform::http
