/*
 * Turns a request body into a flat list of keyed values and converts those values into record
 * fields. DecodeBody picks a parser by media type: forms become text pairs first, while JSON and
 * XML build their values directly. ValuesFor then collects the values of one field, and the Assign
 * overload for the field's type converts them. The typed flag travels with each value, so JSON
 * texts stay texts while form and XML texts may be read as numbers or flags. Decoded values own
 * their strings, but multipart parts are views into the body, which must outlive them.
 */
#include "platform/http/body_decoder.h"

#include <boost/json.hpp>
#include <pugixml.hpp>

#include "platform/core/ascii.h"
#include "platform/core/parse_int.h"
#include "platform/http/body_parser.h"
#include "platform/http/text.h"

namespace platform::http {

namespace {

Error Unprocessable() { return Error::Http(422, "Unprocessable Entity"); }

// Drops one trailing "[]", so "tags[]" and "tags" end up under the same key; "a[][]" becomes
// "a[]". Keys are not merged: repeated ones stay separate pairs in body order.
void AddPair(std::vector<std::pair<std::string, std::string>>& out, std::string key,
             std::string value) {
  if (key.size() >= 2 && key.compare(key.size() - 2, 2, "[]") == 0) key.resize(key.size() - 2);
  out.emplace_back(std::move(key), std::move(value));
}

Result<DecodedBody> DecodeJson(std::string_view body) {
  boost::system::error_code ec;
  // With an error code passed in, malformed JSON comes back as ec instead of an exception.
  boost::json::value root = boost::json::parse(body, ec);
  if (ec) return Error("json: " + ec.message());
  if (!root.is_object()) return Error("json: the body is not an object");
  DecodedBody out;
  out.by_form_key = false;
  for (const auto& kv : root.as_object()) {
    BodyValue v;
    v.typed = true;
    v.key = std::string(kv.key());
    const auto& j = kv.value();
    if (j.is_string()) {
      v.type = BodyValue::Type::kText;
      v.text = std::string(j.as_string());
    } else if (j.is_int64()) {
      // The parser gives int64 for whole numbers that fit, a different kind for larger ones, and a
      // double for 1.5, so the last two fall through to kOther.
      v.type = BodyValue::Type::kInt;
      v.number = j.as_int64();
    } else if (j.is_bool()) {
      v.type = BodyValue::Type::kBool;
      v.flag = j.as_bool();
    } else if (j.is_null()) {
      v.type = BodyValue::Type::kNull;
    } else if (j.is_array()) {
      v.type = BodyValue::Type::kTextList;
      // A single element that is not a string turns the whole array into kOther, and the texts
      // gathered so far are dropped. An empty array stays an empty text list, which empties a list
      // field.
      for (const auto& e : j.as_array()) {
        if (!e.is_string()) {
          v.type = BodyValue::Type::kOther;
          v.list.clear();
          break;
        }
        v.list.emplace_back(e.as_string());
      }
    } else {
      v.type = BodyValue::Type::kOther;  // objects, fractions, numbers beyond int64
    }
    out.values.push_back(std::move(v));
  }
  return out;
}

Result<DecodedBody> DecodeXml(std::string_view body) {
  pugi::xml_document doc;
  // The encoding is fixed to UTF-8 rather than detected from the bytes.
  auto res = doc.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res) return Error(std::string("xml: ") + res.description());
  pugi::xml_node root = doc.document_element();
  if (!root) return Error("xml: no root element");
  DecodedBody out;
  out.by_form_key = false;
  for (pugi::xml_node child : root.children()) {
    // Comments and loose text between the elements are not fields.
    if (child.type() != pugi::node_element) continue;
    BodyValue v;
    v.key = child.name();
    // Takes the element's own text, "" when it has none; nested elements are not descended into.
    // The value stays untyped, so "12" can still fill an integer.
    v.text = child.text().get();
    out.values.push_back(std::move(v));
  }
  return out;
}

// Leaves by_form_key at true and every value an untyped text, which is what permits number and
// flag conversion later.
DecodedBody FromPairs(std::vector<std::pair<std::string, std::string>> pairs) {
  DecodedBody out;
  out.values.reserve(pairs.size());
  for (auto& [k, val] : pairs) {
    BodyValue v;
    v.key = std::move(k);
    v.text = std::move(val);
    out.values.push_back(std::move(v));
  }
  return out;
}

// The value of a parameter (such as boundary) of a Content-Type value.
std::string_view ContentTypeParam(std::string_view ct, std::string_view name) {
  // Starting at the first ";" skips the main value, such as the media type or "form-data".
  size_t pos = ct.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = ct.substr(pos + 1);
    size_t end = rest.find(';');
    std::string_view param = TrimBlanks(rest.substr(0, end));
    size_t eq = param.find('=');
    if (eq != std::string_view::npos &&
        ascii::EqualsIgnoreCase(TrimBlanks(param.substr(0, eq)), name)) {
      std::string_view v = TrimBlanks(param.substr(eq + 1));
      // The length check keeps a lone quote from counting as both the opening and the closing one.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
    // end counts from pos + 1, so it is shifted back to a position in ct: for "a;b;c", pos 1 and
    // end 1 give 3, the second ";".
    pos = end == std::string_view::npos ? end : pos + 1 + end;
  }
  // An absent parameter and an empty one look the same to the caller.
  return {};
}

}  // namespace

std::string MediaType(std::string_view content_type) {
  return ascii::ToLower(TrimBlanks(content_type.substr(0, content_type.find(';'))));
}

std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(std::string_view s) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!s.empty()) {
    size_t amp = s.find('&');
    std::string_view pair = s.substr(0, amp);
    s = amp == std::string_view::npos ? std::string_view{} : s.substr(amp + 1);
    // Empty pieces, as between the two signs of "a=1&&b", produce no pair.
    if (pair.empty()) continue;
    // Only the first "=" splits, so "a=b=c" gives the value "b=c"; without one the whole piece is
    // the key and the value is empty.
    size_t eq = pair.find('=');
    std::string_view k = pair.substr(0, eq);
    std::string_view v = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    // Decoding comes after splitting, so an encoded "&" or "=" is data and not a separator.
    // AddPair sees the decoded key, so encoded brackets are stripped too.
    AddPair(out, PercentDecode(k, true), PercentDecode(v, true));
  }
  return out;
}

Result<std::vector<MultipartPart>> MultipartParts(std::string_view content_type,
                                                  std::string_view body) {
  std::string_view boundary = ContentTypeParam(content_type, "boundary");
  if (boundary.empty()) return Error("multipart: no boundary");
  const std::string delim = "--" + std::string(boundary);
  std::vector<MultipartPart> out;
  // Text before the first delimiter is skipped.
  size_t pos = body.find(delim);
  if (pos == std::string_view::npos) return Error("multipart: no parts");
  // At the top of each round pos stands on the "--" of a delimiter. The loop ends only at the
  // closing delimiter or with an error, so a truncated body never yields a partial list.
  while (true) {
    pos += delim.size();
    // pos is at most body.size() here, so substr cannot throw; a body that ends early gives a
    // short piece that fails both comparisons.
    if (body.substr(pos, 2) == "--") return out;  // the closing delimiter
    if (body.substr(pos, 2) != "\r\n") return Error("multipart: malformed delimiter");
    pos += 2;
    size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return Error("multipart: malformed part");
    std::string_view head = body.substr(pos, head_end - pos);
    size_t data_start = head_end + 4;
    // The line break before a delimiter belongs to the delimiter, so it is left out of the data,
    // while line breaks inside the data are kept.
    size_t next = body.find("\r\n" + delim, data_start);
    if (next == std::string_view::npos) return Error("multipart: unexpected end of body");
    MultipartPart part;
    part.data = body.substr(data_start, next - data_start);
    // The part's Content-Disposition names the field; a filename marks a file part.
    while (!head.empty()) {
      size_t eol = head.find("\r\n");
      std::string_view line = head.substr(0, eol);
      head = eol == std::string_view::npos ? std::string_view{} : head.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view header = TrimBlanks(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      if (ascii::EqualsIgnoreCase(header, "content-type")) {
        part.content_type = TrimBlanks(value);
        continue;
      }
      if (!ascii::EqualsIgnoreCase(header, "content-disposition")) continue;
      part.name = ContentTypeParam(value, "name");
      part.has_name = value.find("name=") != std::string_view::npos;
      part.filename = ContentTypeParam(value, "filename");
      // The extended form "filename*=" marks a file as well, but its value is not decoded;
      // filename stays empty unless a plain one is also given.
      if (value.find("filename=") != std::string_view::npos ||
          value.find("filename*=") != std::string_view::npos) {
        part.is_file = true;
      }
    }
    out.push_back(part);
    // Steps over the line break, so that pos stands on the next delimiter again.
    pos = next + 2;
  }
}

Result<std::vector<std::pair<std::string, std::string>>> ParseMultipart(
    std::string_view content_type, std::string_view body) {
  PLATFORM_ASSIGN_OR_RETURN(auto parts, MultipartParts(content_type, body));
  std::vector<std::pair<std::string, std::string>> out;
  // The kept fields are copied into strings, so unlike the parts they do not depend on the body.
  for (const auto& p : parts)
    if (p.has_name && !p.is_file) AddPair(out, std::string(p.name), std::string(p.data));
  return out;
}

Result<DecodedBody> DecodeBody(std::string_view content_type, std::string_view body) {
  std::string type = MediaType(content_type);
  if (type == "application/x-www-form-urlencoded") return FromPairs(ParseUrlEncoded(body));
  if (type == "multipart/form-data") {
    PLATFORM_ASSIGN_OR_RETURN(auto pairs, ParseMultipart(content_type, body));
    return FromPairs(std::move(pairs));
  }
  // The whole media type must match, so "application/jsonx" reaches the 422 below.
  if (type == "application/json") return DecodeJson(body);
  if (type == "text/xml" || type == "application/xml") return DecodeXml(body);
  return Unprocessable();
}

Result<bool> ParseFlag(std::string_view s) {
  // An exact list of spellings: "tRUE" is refused, and "on" has no counterpart, so "off" is an
  // error too.
  if (s == "on" || s == "1" || s == "t" || s == "T" || s == "true" || s == "True" || s == "TRUE") {
    return true;
  }
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "False" || s == "FALSE") {
    return false;
  }
  return Error("invalid boolean value \"" + std::string(s) + "\"");
}

namespace detail {

// The pointers refer into body.values, so body must stay alive and unchanged while they are used.
// Order follows the body, which makes back() the last value sent; no match gives an empty list.
std::vector<const BodyValue*> ValuesFor(const DecodedBody& body, std::string_view key) {
  std::vector<const BodyValue*> out;
  for (const auto& v : body.values)
    if (ascii::EqualsIgnoreCase(v.key, key)) out.push_back(&v);
  return out;
}

namespace {
Error WrongKind(const BodyValue& v, std::string_view want) {
  return Error("cannot decode the value of \"" + v.key + "\" into " + std::string(want));
}
}  // namespace

// The last value wins. vals must not be empty, since back() is taken unchecked; the same holds for
// the integer, flag and nullable overloads. JSON numbers and flags are refused rather than printed
// as text.
Status Assign(std::string& dst, const std::vector<const BodyValue*>& vals) {
  const BodyValue& v = *vals.back();
  if (v.type == BodyValue::Type::kNull) {
    dst.clear();
  } else if (v.type == BodyValue::Type::kText) {
    dst = v.text;
  } else {
    return WrongKind(v, "a text");
  }
  return Ok();
}

// Form text "5" becomes 5, but the JSON text "5" is refused because it is typed. On an error dst
// keeps its old value.
Status Assign(int64_t& dst, const std::vector<const BodyValue*>& vals) {
  const BodyValue& v = *vals.back();
  if (v.type == BodyValue::Type::kNull) {
    dst = 0;
  } else if (v.type == BodyValue::Type::kInt) {
    dst = v.number;
  } else if (v.type == BodyValue::Type::kText && !v.typed) {
    // An empty form input means zero, not a malformed number.
    if (v.text.empty()) {
      dst = 0;
    } else {
      auto n = ParseInt(v.text);
      if (!n.ok()) return Error("invalid integer value \"" + v.text + "\"");
      dst = *n;
    }
  } else {
    return WrongKind(v, "an integer");
  }
  return Ok();
}

// Follows the integer rules: null and empty untyped text give false, and a JSON text is refused
// even when it spells "true".
Status Assign(bool& dst, const std::vector<const BodyValue*>& vals) {
  const BodyValue& v = *vals.back();
  if (v.type == BodyValue::Type::kNull) {
    dst = false;
  } else if (v.type == BodyValue::Type::kBool) {
    dst = v.flag;
  } else if (v.type == BodyValue::Type::kText && !v.typed) {
    if (v.text.empty()) {
      dst = false;
    } else {
      PLATFORM_ASSIGN_OR_RETURN(auto b, ParseFlag(v.text));
      dst = b;
    }
  } else {
    return WrongKind(v, "a flag");
  }
  return Ok();
}

// Unlike the single-value overloads, this uses every value: repeated form keys add one text each,
// and a JSON array adds its elements. The result is gathered aside, so a bad value part way leaves
// dst as it was.
Status Assign(std::vector<std::string>& dst, const std::vector<const BodyValue*>& vals) {
  std::vector<std::string> out;
  for (const BodyValue* v : vals) {
    switch (v->type) {
      case BodyValue::Type::kText:
        // A lone JSON text is not promoted to a list of one.
        if (v->typed) return WrongKind(*v, "a list of texts");
        out.push_back(v->text);
        break;
      case BodyValue::Type::kTextList:
        out.insert(out.end(), v->list.begin(), v->list.end());
        break;
      // Null adds nothing, so a field given only null ends up empty.
      case BodyValue::Type::kNull:
        break;
      default:
        return WrongKind(*v, "a list of texts");
    }
  }
  dst = std::move(out);
  return Ok();
}

// Null and empty text both give the default NullableText, including an empty text from JSON, so an
// empty text is never stored as a present value.
Status Assign(NullableText& dst, const std::vector<const BodyValue*>& vals) {
  const BodyValue& v = *vals.back();
  if (v.type == BodyValue::Type::kNull || (v.type == BodyValue::Type::kText && v.text.empty())) {
    dst = NullableText{};
  } else if (v.type == BodyValue::Type::kText) {
    dst = NullableText::Of(v.text);
  } else {
    return WrongKind(v, "a text");
  }
  return Ok();
}

}  // namespace detail

}  // namespace platform::http
