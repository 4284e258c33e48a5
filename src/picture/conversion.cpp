#include "picture/conversion.hpp"

#include <algorithm>
#include <cstdint>

namespace cgreel::picture {
namespace {

// Rows enough for the band's bytes, and for all the rows of any one output
// row at once.
std::int32_t rows_per_band(const PictureWork& work) {
    const std::size_t rows_in_bytes = work.band_bytes / work.reader.decoder.rows.row_bytes;
    auto rows = static_cast<std::int32_t>(std::min<std::size_t>(rows_in_bytes, max_picture_pixels));
    for (int y = 0; y < frame_height; ++y) {
        const RowSpan span = rows_of_output_row(work.resampler, y);
        rows = std::max(rows, span.end - span.first);
    }
    return std::max(rows, std::int32_t{1});
}

// Only the rows the window's samples read are read, a band at a time, and
// each output row is made as soon as its rows are in: in the order the file
// stores them, the bottom row first in most BMP files.
PictureRefusal resample_stored_rows(PictureWork& work, platform::ByteSource& source, RowSpan window) {
    PictureReader& reader = work.reader;
    const std::int32_t band_rows = rows_per_band(work);
    for (int i = 0; i < frame_height; ++i) {
        const int y = reader.decoder.rows.bottom_up ? frame_height - 1 - i : i;
        const PictureRefusal refusal =
            read_picture_rows(reader, source, rows_of_output_row(work.resampler, y), window, band_rows);
        if (refusal != PictureRefusal::none) return refusal;
        resample_output_row(work.resampler, reader.decoder.rows, y);
    }
    put_resampled_rows(work.resampler, work.planes, reader.decoder.rows.order);
    return PictureRefusal::none;
}

PictureRefusal resample_picture(PictureWork& work, platform::ByteSource& source, const ConversionSettings& settings) {
    PictureReader& reader = work.reader;
    if (reader.decoder.form == PictureForm::planes) {
        resample_window(work.resampler, work.planes, settings);
        return PictureRefusal::none;
    }
    const RowSpan window = lay_out_window(work.resampler, reader.decoder.rows.width, reader.decoder.rows.height, settings);
    return resample_stored_rows(work, source, window);
}

}  // namespace

PictureRefusal convert_source(PictureWork& work, platform::ByteSource& source, const ConversionSettings& settings,
                              LevelFrame& frame) {
    PictureRefusal refusal = read_picture(work.reader, source, work.planes, PictureTarget::planes_or_rows);
    if (refusal == PictureRefusal::none) refusal = resample_picture(work, source, settings);
    if (refusal != PictureRefusal::none) return refusal;
    quantize_levels(work.quantizer, work.planes, settings, frame);
    return PictureRefusal::none;
}

PictureRefusal convert_picture(PictureWork& work, platform::FileLayer& files, const ConversionSettings& settings,
                               const char* path, LevelFrame& frame) {
    if (!open_picture_file(work.reader, files, path)) return PictureRefusal::cannot_open;
    const PictureRefusal refusal = convert_source(work, work.reader.file_source, settings, frame);
    close_picture_file(work.reader);
    return refusal;
}

}  // namespace cgreel::picture
