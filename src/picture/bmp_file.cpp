/*
 * Defines the shared colour planes, with loaders and a preview writer that ignore their arguments
 * and return -1.
 */
#include "picture/bmp_file.hpp"

namespace cgreel::picture {

ColorPlanes color_planes;

int load_bmp(const char* path) { (void)path; return -1; }
int load_bmp_from_source(platform::ByteSource& source, const char* path) { (void)source; (void)path; return -1; }
int write_preview_bmp(int width, int height, const char* path) { (void)width; (void)height; (void)path; return -1; }

}  // namespace cgreel::picture
