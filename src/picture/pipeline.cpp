/*
 * Turns a picture into a frame of levels in three steps: read, resample, quantize. The steps hand
 * the picture on through the reader, resampler and planes of one PictureWork, and the first
 * refusal ends the run before quantize_levels touches the frame.
 */
#include "picture/pipeline.hpp"

namespace cgreel::picture {
namespace {

// Only the rows the window's samples read are read.
PictureRefusal resample_picture(PictureWork& work, platform::ByteSource& source, const ConversionSettings& settings) {
    PictureReader& reader = work.reader;
    if (reader.form == PictureForm::planes) {
        resample_window(work.resampler, work.planes, settings);
        return PictureRefusal::none;
    }
    // Comes before resample_rows, which gets no settings of its own and works from the layout left
    // in work.resampler.
    const RowSpan span = lay_out_window(work.resampler, reader.rows.width, reader.rows.height, settings);
    const PictureRefusal refusal = read_picture_rows(reader, source, span);
    if (refusal != PictureRefusal::none) return refusal;
    resample_rows(work.resampler, reader.rows, work.planes);
    return PictureRefusal::none;
}

}  // namespace

PictureRefusal convert_source(PictureWork& work, platform::ByteSource& source, const ConversionSettings& settings,
                              LevelFrame& frame) {
    // Stored rows are welcome here because the resampler follows at once, while the source is
    // still open.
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
    // Closed only after the whole conversion, since resampling may still read rows from the file,
    // and reached after a refusal too.
    close_picture_file(work.reader);
    return refusal;
}

}  // namespace cgreel::picture
