/*
 * Checks the article conversions on small hand-made records: what a view and a form contain, how
 * NULL and empty texts travel, and that one unreadable time fails a whole list. Stored and Preview
 * build the inputs, and each test changes just the fields it is about. Expected errors are taken
 * from helpers::ParseDateTime itself, so the tests pin that the error is passed on unchanged
 * without fixing its wording. Several tests send a record through both directions to show what the
 * form keeps.
 */
#include "internal/mapper/article.h"

#include <gtest/gtest.h>

#include "internal/helpers/datetime.h"

namespace mapper {
namespace {

using models::NullableText;

// A full article with every optional text set and no Markdown source, so it counts as HTML.
// WordCount and UpdatedTime keep their defaults. It is returned by value, so a test may alter its
// copy freely.
models::Article Stored() {
  return models::Article{
      .ID = 7,
      .URL = "first-post",
      .Title = "Первая запись",
      .PublishTime = "2022-03-05 14:30:00",
      .Text = "Текст",
      .PreviewText = NullableText::Of("Кратко"),
      .IsActive = true,
      .Image = NullableText::Of("/img/a.png"),
      .MetaKeywords = NullableText::Of("слова"),
      .MetaDescription = NullableText::Of("описание"),
  };
}

// The URL is derived from the id (1 gives "p1"), which lets a test tell list items apart. The
// preview text is NULL, the image set; the fields are given in order of declaration.
models::ArticlePreview Preview(int64_t id, std::string time) {
  return models::ArticlePreview{id,
                                "p" + std::to_string(id),
                                "Заголовок",
                                std::move(time),
                                NullableText{},
                                NullableText::Of("/i.png")};
}

// The whole record is compared, so the fields not named here must hold their defaults:
// "/img/a.png" is no uploaded image and gets no size or srcsets, and an article never changed has
// no UpdatedDate. A word count of 0 still reads as one minute.
TEST(ArticleMapperTest, ArticleToDTO) {
  auto d = ConvertArticleModelToDTO(Stored());
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(*d, (dto::ArticleDTO{.ID = 7,
                                 .URL = "first-post",
                                 .Title = "Первая запись",
                                 .PublishTime = "5 марта 2022",
                                 .Text = "Текст",
                                 .Image = "/img/a.png",
                                 .MetaKeywords = "слова",
                                 .MetaDescription = "описание",
                                 .IsActive = true,
                                 .ReadingTime = "1 мин чтения"}));

  auto a = Stored();
  a.Image = {};
  a.MetaKeywords = NullableText::Of("");  // a stored empty text reads like NULL
  a.MetaDescription = {};
  d = ConvertArticleModelToDTO(a);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->Image, "");
  EXPECT_EQ(d->MetaKeywords, "");
  EXPECT_EQ(d->MetaDescription, "");
}

// Covers both list conversions, first with readable times and then with a bad one among good ones.
TEST(ArticleMapperTest, ListsKeepOrderAndFailAsAWhole) {
  auto previews = ConvertArticlePreviewModelsToDTO(
      {Preview(1, "2021-11-01 00:00:00"), Preview(2, "2020-12-31 23:59:59")});
  ASSERT_TRUE(previews.ok());
  ASSERT_EQ(previews->size(), 2u);
  EXPECT_EQ((*previews)[0], (dto::ArticlePreviewDTO{.ID = 1,
                                                    .URL = "p1",
                                                    .Title = "Заголовок",
                                                    .PublishTime = "1 ноября 2021",
                                                    .PreviewText = "",
                                                    .Image = "/i.png",
                                                    .ReadingTime = "1 мин чтения"}));
  EXPECT_EQ((*previews)[1].PublishTime, "31 декабря 2020");

  // Month 13 cannot be parsed. The error got here directly is what the list must give back,
  // although the items before and after the bad one are fine.
  auto parse = helpers::ParseDateTime("2021-13-01 00:00:00");
  ASSERT_FALSE(parse.ok());
  auto bad = ConvertArticlePreviewModelsToDTO({Preview(1, "2021-11-01 00:00:00"),
                                               Preview(2, "2021-13-01 00:00:00"),
                                               Preview(3, "2021-11-01 00:00:00")});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), parse.error().text());

  // An empty publish time is unreadable too. The second call, with two good records, shows that
  // the failure came from that record alone.
  auto second = Stored();
  second.PublishTime = "";
  auto articles = ConvertArticleModelsToDTO({Stored(), second});
  EXPECT_FALSE(articles.ok());
  articles = ConvertArticleModelsToDTO({Stored(), Stored()});
  ASSERT_TRUE(articles.ok());
  EXPECT_EQ(articles->size(), 2u);
}

// No articles is a success with an empty list, not an error.
TEST(ArticleMapperTest, EmptyListsGiveEmptyLists) {
  auto a = ConvertArticleModelsToDTO({});
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(a->empty());
  auto p = ConvertArticlePreviewModelsToDTO({});
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->empty());
}

// Tag 3 is linked twice and must be marked once. The stored time 14:30:00 is split into a date and
// a clock without seconds, and Tags stays empty although tags were given.
TEST(ArticleMapperTest, ModelToForm) {
  std::vector<models::Tag> tags = {{3, "Один", "one"}, {5, "Два", "two"}, {3, "Один", "one"}};
  auto f = ConvertArticleModelToForm(Stored(), tags);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(*f, (models::ArticleForm{
                    .ID = 7,
                    .Title = "Первая запись",
                    .Image = "/img/a.png",
                    .URL = "first-post",
                    .Text = "Текст",
                    .Format = "html",
                    .PreviewText = "Кратко",
                    .MetaKeywords = "слова",
                    .MetaDescription = "описание",
                    .IsActive = true,
                    .PublishTime = "2022-03-05",
                    .PublishClock = "14:30",
                    .Tags = {},
                    .ActiveTags = {{3, true}, {5, true}},
                }));

  auto none = ConvertArticleModelToForm(Stored(), {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->ActiveTags.empty());

  // A date without its time of day is refused, and the error is that of ParseDateTime for the same
  // text.
  auto dateOnly = Stored();
  dateOnly.PublishTime = "2022-03-05";
  auto bad = ConvertArticleModelToForm(dateOnly, tags);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().text(), helpers::ParseDateTime("2022-03-05").error().text());
}

// NULL texts become "" in the form and must turn into NULL again on the way back, or saving an
// untouched form would alter the stored record.
TEST(ArticleMapperTest, NullsSurviveTheRoundTrip) {
  auto a = Stored();
  a.PreviewText = {};
  a.Image = {};
  a.MetaKeywords = {};
  a.MetaDescription = {};
  auto f = ConvertArticleModelToForm(a, {});
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->Image, "");
  EXPECT_EQ(f->PreviewText, "");

  models::Article back = ConvertArticleFormToModel(*f);
  a.PublishTime = "2022-03-05";  // the form's date alone; its time of day is a field of its own
  EXPECT_EQ(back, a);
}

// A text written in Markdown is stored as written beside its HTML, and the form
// shows it again as written; an HTML text has no Markdown.
TEST(ArticleMapperTest, MarkdownTextKeepsItsSource) {
  // markdown says whether the format must be taken as Markdown. Only the exact lower-case word is;
  // the other three rows must keep the text as HTML, character for character.
  struct Case {
    const char* name;
    const char* format;
    const char* html;
    bool markdown;
  } cases[] = {
      {"markdown", "markdown", "<p><del>a</del> <em>b</em></p>\n", true},
      {"html", "html", "~~a~~ *b*", false},
      {"no format", "", "~~a~~ *b*", false},
      {"unknown format", "Markdown", "~~a~~ *b*", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    models::ArticleForm f;
    f.Text = "~~a~~ *b*";
    f.Format = c.format;
    f.PublishTime = "2022-03-05";
    models::Article a = ConvertArticleFormToModel(f);
    EXPECT_EQ(a.Text, c.html);
    EXPECT_EQ(a.Markdown, c.markdown ? NullableText::Of("~~a~~ *b*") : NullableText{});
    // The form gave a bare date, which the way back cannot parse, so a time of day is added before
    // converting again.
    a.PublishTime = "2022-03-05 00:00:00";
    auto back = ConvertArticleModelToForm(a, {});
    ASSERT_TRUE(back.ok());
    // The Markdown case must show the typed source and not the HTML made from it. The cases with
    // an empty or unknown format come back as "html", so the odd value is not kept.
    EXPECT_EQ(back->Text, c.markdown ? "~~a~~ *b*" : c.html);
    EXPECT_EQ(back->Format, c.markdown ? "markdown" : "html");
  }
}

// A blank keyword text stays " " while an empty preview text becomes NULL: nothing is trimmed. The
// clock, the chosen tags and the active tags are filled in to show that they leave no trace in the
// record.
TEST(ArticleMapperTest, FormToModelCopiesTextsAsTheyStand) {
  models::ArticleForm f{
      .ID = 9,
      .Title = "T",
      .Image = "/i.png",
      .URL = "u",
      .Text = "x",
      .Format = "",
      .PreviewText = "",
      .MetaKeywords = " ",
      .MetaDescription = "d",
      .IsActive = true,
      .PublishTime = "2022-03-05",
      .PublishClock = "10:15",
      .Tags = {"1", "2"},
      .ActiveTags = {{1, true}},
  };
  EXPECT_EQ(ConvertArticleFormToModel(f), (models::Article{
                                              .ID = 9,
                                              .URL = "u",
                                              .Title = "T",
                                              .PublishTime = "2022-03-05",
                                              .Text = "x",
                                              .PreviewText = {},
                                              .IsActive = true,
                                              .Image = NullableText::Of("/i.png"),
                                              .MetaKeywords = NullableText::Of(" "),
                                              .MetaDescription = NullableText::Of("d"),
                                          }));
}

}  // namespace
}  // namespace mapper
