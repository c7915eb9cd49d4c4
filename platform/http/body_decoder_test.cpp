/*
 * Checks body decoding mostly through ParseBody, which fills a small record by way of its schema,
 * once for each supported content type. Records that start with old values show which fields a
 * body overwrites, empties or leaves alone. The form and multipart parsers are also called
 * directly where the intermediate pairs or parts matter. Failures are split into plain errors for
 * malformed content and an HTTP 422 for an unsupported type.
 */
#include "platform/http/body_decoder.h"

#include <gtest/gtest.h>

#include "platform/http/body_parser.h"

namespace {

// Has a field for each conversion, a map that bodies must not fill, and Untouched, which no test
// body mentions.
struct Form {
  int64_t ID = 0;
  std::string Title;
  bool Active = false;
  std::vector<std::string> Tags;
  std::map<int64_t, bool> Checked;
  platform::NullableText Note;
  std::string Untouched = "keep";
};

}  // namespace

// Gives each member a field name and a form key. JSON and XML are looked up by the former,
// urlencoded and multipart bodies by the latter.
template <>
struct platform::record::Schema<Form> {
  static constexpr std::string_view kName = "Form";
  static std::span<const Field<Form>> Fields() {
    // Static, because the returned span only points at the array.
    static const Field<Form> f[] = {
        {"ID", "id", "", &Form::ID},
        {"Title", "title", "", &Form::Title},
        {"Active", "active", "", &Form::Active},
        {"Tags", "tags", "", &Form::Tags},
        {"Checked", "checked", "", &Form::Checked},
        {"Note", "note", "", &Form::Note},
        {"Untouched", "untouched", "", &Form::Untouched},
    };
    return f;
  }
};

namespace platform::http {
namespace {

// Every value differs from the default, so a field reset to empty can be told from one that was
// never set.
Form Prefilled() {
  Form f;
  f.ID = 9;
  f.Title = "old";
  f.Active = true;
  f.Tags = {"old"};
  f.Checked = {{1, true}};
  return f;
}

constexpr std::string_view kUrl = "application/x-www-form-urlencoded";
constexpr std::string_view kJson = "application/json";

// The media type is in mixed case with a parameter, and the key TITLE differs in case from
// "title"; all of it must still match. The unknown key is ignored.
TEST(BodyParserTest, UrlEncoded) {
  Form f = Prefilled();
  ASSERT_TRUE(ParseBody("Application/X-WWW-Form-Urlencoded; charset=UTF-8",
                        "TITLE=Hello+W%C3%B6rld&id=-12&tags[]=a&tags[]=b%2Cc&tags=d&active=off2"
                        "&active=on&unknown=1&checked=1",
                        f)
                  .ok());
  EXPECT_EQ(f.ID, -12);
  EXPECT_EQ(f.Title, "Hello Wörld");
  // "off2" is no valid flag, yet causes no error, because the earlier value is never converted.
  EXPECT_TRUE(f.Active);  // the last value counts
  // "tags[]" and "tags" feed one list in body order, and the encoded comma does not split "b,c".
  // The old entry is replaced, not appended to.
  EXPECT_EQ(f.Tags, (std::vector<std::string>{"a", "b,c", "d"}));
  EXPECT_EQ(f.Checked, (std::map<int64_t, bool>{{1, true}}));  // maps are never filled
  EXPECT_FALSE(f.Note.valid);
  EXPECT_EQ(f.Untouched, "keep");
}

// A key that is present with an empty value resets its field, unlike a missing key, which leaves
// it alone.
TEST(BodyParserTest, EmptyValuesEmptyTheField) {
  Form f = Prefilled();
  ASSERT_TRUE(ParseBody(kUrl, "id=&title=&active=&note=", f).ok());
  EXPECT_EQ(f.ID, 0);
  EXPECT_EQ(f.Title, "");
  EXPECT_FALSE(f.Active);
  EXPECT_FALSE(f.Note.valid);
  Form g;
  ASSERT_TRUE(ParseBody(kUrl, "note=x", g).ok());
  EXPECT_EQ(g.Note, NullableText::Of("x"));
}

TEST(BodyParserTest, Conversions) {
  struct Case {
    std::string body;
    bool ok;
    bool active;
    int64_t id;
  };
  // The integer rows sit on the edges: the largest int64 passes and one more fails. The plus sign
  // is sent as %2B because a bare "+" would decode to a space, and a leading space is itself
  // refused.
  const Case cases[] = {
      {"active=on", true, true, 0},
      {"active=1", true, true, 0},
      {"active=t", true, true, 0},
      {"active=T", true, true, 0},
      {"active=true", true, true, 0},
      {"active=True", true, true, 0},
      {"active=TRUE", true, true, 0},
      {"active=0", true, false, 0},
      {"active=f", true, false, 0},
      {"active=F", true, false, 0},
      {"active=false", true, false, 0},
      {"active=False", true, false, 0},
      {"active=FALSE", true, false, 0},
      {"active=yes", false, false, 0},
      {"active=tRUE", false, false, 0},
      {"id=%2B7", true, false, 7},
      {"id=-3", true, false, -3},
      {"id=9223372036854775807", true, false, INT64_MAX},
      {"id=9223372036854775808", false, false, 0},
      {"id=1.5", false, false, 0},
      {"id=abc", false, false, 0},
      {"id=%2B-1", false, false, 0},
      {"id= 1", false, false, 0},
  };
  for (const auto& c : cases) {
    Form f;
    Status st = ParseBody(kUrl, c.body, f);
    EXPECT_EQ(st.ok(), c.ok) << c.body;
    if (!st.ok()) {
      EXPECT_FALSE(st.error().is_http()) << c.body;  // a plain error, counted as 500
      // The active and id columns of a failing row are only fillers, so they are not compared.
      continue;
    }
    EXPECT_EQ(f.Active, c.active) << c.body;
    EXPECT_EQ(f.ID, c.id) << c.body;
  }
}

// The body mixes a text with a line break inside, a file and a repeated key, so one input covers
// delimiter handling, file detection and list gathering.
TEST(BodyParserTest, Multipart) {
  const std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "Multi\r\nline\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "file content\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\n"
      "x\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"tags[]\"\r\n\r\n"
      "y\r\n"
      "--XyZ--\r\n";
  Form f;
  ASSERT_TRUE(ParseBody("multipart/form-data; boundary=XyZ", body, f).ok());
  EXPECT_EQ(f.Title, "Multi\r\nline");
  EXPECT_EQ(f.Tags, (std::vector<std::string>{"x", "y"}));
  // The quoted boundary must give the same delimiter as the bare one.
  auto fields = ParseMultipart("multipart/form-data; boundary=\"XyZ\"", body);
  ASSERT_TRUE(fields.ok());
  // These are title and the two tags, out of four parts.
  EXPECT_EQ(fields->size(), 3u);  // the file part is left out
  auto parts = MultipartParts("multipart/form-data; boundary=XyZ", body);
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 4u);
  EXPECT_TRUE((*parts)[1].is_file);
  EXPECT_EQ((*parts)[1].name, "upload");
  EXPECT_EQ((*parts)[1].filename, "a.txt");
  EXPECT_EQ((*parts)[1].content_type, "text/plain");
  EXPECT_EQ((*parts)[1].data, "file content");
  EXPECT_FALSE((*parts)[0].is_file);

  Form g;
  // Without a boundary parameter there is no delimiter to search for.
  EXPECT_FALSE(ParseBody("multipart/form-data", body, g).ok());
  // The delimiter is found, but no blank line ends the part's headers.
  EXPECT_FALSE(ParseBody("multipart/form-data; boundary=XyZ", "--XyZ\r\nbroken", g).ok());
}

// Keys are matched against field names without regard to case, so "title" fills Title. The mixed
// array under "other" does no harm, as no field asks for it.
TEST(BodyParserTest, Json) {
  Form f = Prefilled();
  ASSERT_TRUE(ParseBody(kJson,
                        R"({"ID": 5, "title": "by name", "Active": false, "Tags": ["a", "b"],
                            "Note": "n", "Checked": {"1": false}, "other": [1, {}]})",
                        f)
                  .ok());
  EXPECT_EQ(f.ID, 5);
  EXPECT_EQ(f.Title, "by name");
  EXPECT_FALSE(f.Active);
  EXPECT_EQ(f.Tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(f.Note, NullableText::Of("n"));
  EXPECT_EQ(f.Checked, (std::map<int64_t, bool>{{1, true}}));

  // Covers texts that would convert in a form but are typed here, numbers that are fractional or
  // beyond int64, wrong element kinds, a root that is not an object, and truncated input.
  const char* wrong[] = {
      R"({"ID": "5"})",     R"({"ID": 1.5})",      R"({"Title": 3})",
      R"({"Active": "x"})", R"({"Tags": [1, 2]})", R"({"Tags": "a"})",
      R"([1, 2])",          R"({"ID": )",          R"({"ID": 18446744073709551615})",
  };
  for (const char* body : wrong) {
    Form g;
    Status st = ParseBody(kJson, body, g);
    EXPECT_FALSE(st.ok()) << body;
    if (!st.ok()) {
      EXPECT_FALSE(st.error().is_http()) << body;
    }
  }
}

TEST(BodyParserTest, Xml) {
  // Both XML media types must reach the same decoder, with or without a parameter.
  for (std::string_view type : {"text/xml", "application/xml; charset=utf-8"}) {
    Form f;
    ASSERT_TRUE(ParseBody(type,
                          "<?xml version=\"1.0\"?><form><ID>12</ID><Title>T &amp; x</Title>"
                          "<Active>true</Active><Tags>a</Tags><Tags>b</Tags><x>1</x></form>",
                          f)
                    .ok())
        << type;
    // XML carries no value types, so its text converts as form text does, and repeated elements
    // fill a list.
    EXPECT_EQ(f.ID, 12);
    EXPECT_EQ(f.Title, "T & x");
    EXPECT_TRUE(f.Active);
    EXPECT_EQ(f.Tags, (std::vector<std::string>{"a", "b"}));
  }
  Form g;
  // Well-formed XML whose value is no integer fails in conversion, while the mismatched tags below
  // already fail in parsing.
  EXPECT_FALSE(ParseBody("text/xml", "<form><ID>x</ID></form>", g).ok());
  EXPECT_FALSE(ParseBody("text/xml", "<form><ID>1</form>", g).ok());
}

// The near misses "application/jsonx" and "multipart/mixed" show that types are matched whole and
// not by prefix.
TEST(BodyParserTest, UnsupportedTypesAre422) {
  for (std::string_view type : {"", "text/plain", "application/jsonx", "multipart/mixed"}) {
    Form f;
    Status st = ParseBody(type, "id=1", f);
    ASSERT_FALSE(st.ok()) << type;
    EXPECT_TRUE(st.error().is_http()) << type;
    EXPECT_EQ(st.error().code(), 422) << type;
    EXPECT_EQ(st.error().text(), "Unprocessable Entity");
  }
}

// Covers the odd shapes: an empty piece is skipped, "b" gets an empty value, the invalid escape
// "%zz" stays as it is, "d[]" loses its brackets, and "=e" keeps an empty key.
TEST(UrlEncodedTest, Pairs) {
  auto pairs = ParseUrlEncoded("a=1&&b&c=%zz&d[]=%41+B&=e");
  std::vector<std::pair<std::string, std::string>> want = {
      {"a", "1"}, {"b", ""}, {"c", "%zz"}, {"d", "A B"}, {"", "e"}};
  EXPECT_EQ(pairs, want);
}

}  // namespace
}  // namespace platform::http
