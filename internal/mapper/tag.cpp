/*
 * Copies tags into view records and a submitted form into a tag, without checks or failures.
 */
#include "internal/mapper/tag.h"

namespace mapper {

std::vector<dto::TagDTO> ConvertTagModelsToDTO(const std::vector<models::Tag>& tags) {
  std::vector<dto::TagDTO> out;
  out.reserve(tags.size());
  // Fields are named because the two records order them differently.
  for (const auto& t : tags) out.push_back(dto::TagDTO{.ID = t.ID, .URL = t.URL, .Tag = t.Tag});
  return out;
}

models::Tag ConvertTagFormToModel(const models::TagForm& f) {
  return models::Tag{.ID = f.ID, .Tag = f.Tag, .URL = f.URL};
}

}  // namespace mapper
