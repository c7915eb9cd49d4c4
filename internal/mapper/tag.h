// Conversions of tags into view records and from the tag form.
#pragma once

#include <vector>

#include "internal/dto/tag.h"
#include "internal/models/tag.h"
#include "internal/models/tag_form.h"

namespace mapper {

// The view records of a list of tags in the same order.
std::vector<dto::TagDTO> ConvertTagModelsToDTO(const std::vector<models::Tag>& tags);

// The tag to store from a submitted form.
models::Tag ConvertTagFormToModel(const models::TagForm& f);

}  // namespace mapper
