#include "script/command_loop.hpp"

namespace cgreel::script {

ConversionSettings conversion_settings;

void run_script(const char* path) { (void)path; }
void refuse_unopenable_script(const char* path) { (void)path; }

}  // namespace cgreel::script
