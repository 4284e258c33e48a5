/*
 * Matches a word, letter case included, against the two format words; format is set on a match and
 * left untouched otherwise.
 */
#include "script/save_words.hpp"

#include <cstring>

namespace cgreel::script {

bool format_named(const char* word, container::ContainerFormat& format) {
    if (std::strcmp(word, beta_format_word) == 0) {
        format = container::ContainerFormat::beta;
        return true;
    }
    if (std::strcmp(word, pics_format_word) == 0) {
        format = container::ContainerFormat::pics;
        return true;
    }
    return false;
}

}  // namespace cgreel::script
