// The words a #save line names the container formats by.
#pragma once

#include "container/container_layout.hpp"

namespace cgreel::script {

inline constexpr const char* beta_format_word = "beta";
inline constexpr const char* pics_format_word = "pics";

// The format a #save line names by its word; false for any other word.
bool format_named(const char* word, container::ContainerFormat& format);

}  // namespace cgreel::script
