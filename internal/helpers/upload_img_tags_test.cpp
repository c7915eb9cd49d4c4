/*
 * Passes HTML fragments through AddUploadSrcsets and compares the complete result, so the added
 * attributes, their place in the tag and the untouched text around them are all checked at once.
 */
#include "internal/helpers/upload_img_tags.h"

#include <gtest/gtest.h>

namespace helpers {
namespace {

// An address without its extension, with 32 hash digits and a size so that ParseUploadURL accepts
// it once a row adds ".jpg" or ".gif".
const std::string kUp = "/img/uploads/0123456789abcdef0123456789abcdef-1000x500";
// 1600 is absent because the picture is only 1000 wide. This string is built from kUp at start-up,
// so it must stay below it.
const std::string kSet = " srcset=\"" + kUp + "-480.jpg 480w, " + kUp + "-960.jpg 960w, " + kUp +
                         ".jpg 1000w\" sizes=\"(min-width: 64rem) 50rem, 100vw\"";

// The "never closes" row stops inside a quoted value, so the search for the closing quote fails
// and the text comes back unchanged. The self-closing row expects the additions before "/>", not
// after the slash.
TEST(AddUploadSrcsets, ImagesInText) {
  struct Case {
    const char* name;
    std::string html;
    std::string want;
  } cases[] = {
      {"uploaded image", "<p><img src=\"" + kUp + ".jpg\" alt=\"a\"></p>",
       "<p><img src=\"" + kUp + ".jpg\" alt=\"a\"" + kSet + " width=\"1000\" height=\"500\"></p>"},
      {"self-closing, single quotes, upper case", "<IMG SRC='" + kUp + ".jpg'/>",
       "<IMG SRC='" + kUp + ".jpg'" + kSet + " width=\"1000\" height=\"500\"/>"},
      {"its own size kept", "<img src=\"" + kUp + ".jpg\" width=\"300\">",
       "<img src=\"" + kUp + ".jpg\" width=\"300\"" + kSet + ">"},
      {"its own srcset kept", "<img srcset=\"x.png 1x\" src=\"" + kUp + ".jpg\">",
       "<img srcset=\"x.png 1x\" src=\"" + kUp + ".jpg\">"},
      {"a GIF: its size only", "<img src=\"" + kUp + ".gif\">",
       "<img src=\"" + kUp + ".gif\" width=\"1000\" height=\"500\">"},
      {"not an upload", "<img src=\"/img/demo-1.svg\">", "<img src=\"/img/demo-1.svg\">"},
      {"a \">\" inside a value", "<img alt=\"a > b\" src=\"" + kUp + ".jpg\">",
       "<img alt=\"a > b\" src=\"" + kUp + ".jpg\"" + kSet + " width=\"1000\" height=\"500\">"},
      {"in a comment", "<!-- <img src=\"" + kUp + ".jpg\"> -->",
       "<!-- <img src=\"" + kUp + ".jpg\"> -->"},
      {"another tag", "<imgx src=\"" + kUp + ".jpg\">", "<imgx src=\"" + kUp + ".jpg\">"},
      {"never closes", "<p>a <img src=\"" + kUp + ".jpg", "<p>a <img src=\"" + kUp + ".jpg"},
      {"text alone", "a < b > c", "a < b > c"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddUploadSrcsets(c.html), c.want) << c.name;
}

}  // namespace
}  // namespace helpers
