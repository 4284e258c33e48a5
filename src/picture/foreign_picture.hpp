// Files of kinds the tool does not read, known by their first bytes, so that
// a check can say what such a file is and how to make a picture of it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cgreel::picture {

enum class ForeignKind { none, gif, tiff, webp, heic, avif, psd, ico, pdf };

// What a file's first count bytes say it is; none when they name no kind of
// these.
ForeignKind foreign_kind_of(const std::uint8_t* bytes, std::size_t count);

}  // namespace cgreel::picture
