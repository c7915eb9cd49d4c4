/*
 * Checks that tag fields land in the right places, empty texts and an empty list included.
 */
#include "internal/mapper/tag.h"

#include <gtest/gtest.h>

namespace mapper {
namespace {

TEST(TagMapperTest, TagsToDTO) {
  EXPECT_TRUE(ConvertTagModelsToDTO({}).empty());
  // The view record puts the URL before the name, so swapped fields would show.
  std::vector<models::Tag> tags = {{2, "Кино", "kino"}, {1, "", ""}};
  EXPECT_EQ(ConvertTagModelsToDTO(tags),
            (std::vector<dto::TagDTO>{{2, "kino", "Кино"}, {1, "", ""}}));
}

TEST(TagMapperTest, FormToModel) {
  EXPECT_EQ(ConvertTagFormToModel(models::TagForm{4, "Книги", "books"}),
            (models::Tag{4, "Книги", "books"}));
}

}  // namespace
}  // namespace mapper
