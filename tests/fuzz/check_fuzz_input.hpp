// What the check fuzz target does with one input, shared with the test that
// replays the corpus: the input is a whole script, checked over the script
// target's two pictures in memory, through a file layer in which every way
// of writing aborts. Afterwards the files must be as they were, and the
// errors must have come in line order, as a run meets them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "script/check.hpp"
#include "script_fuzz_input.hpp"

namespace check_fuzz {

[[noreturn]] inline void written() { std::abort(); }

inline std::FILE* open_for_reading_only(void* context, const char* path, const char* mode) {
    if (mode[0] != 'r') written();
    return memory_files::open_file(context, path, mode);
}

inline std::FILE* create_new(void*, const char*, std::uint32_t, int&) { written(); }
inline bool set_permissions(void*, std::FILE*, std::uint32_t) { written(); }
inline std::size_t write_file(void*, std::FILE*, const void*, std::size_t) { written(); }
inline bool rename_file(void*, const char*, const char*) { written(); }
inline bool remove_file(void*, const char*) { written(); }
inline bool make_directory(void*, const char*) { written(); }

inline cgreel::platform::FileLayer reading_layer(memory_files::Store& store) {
    cgreel::platform::FileLayer layer = memory_files::layer(store);
    layer.open = open_for_reading_only;
    layer.create_new = create_new;
    layer.set_permissions = set_permissions;
    layer.write = write_file;
    layer.rename = rename_file;
    layer.remove = remove_file;
    layer.make_directory = make_directory;
    return layer;
}

struct Harness {
    memory_files::Store store;
    cgreel::script::Run run;
    std::int32_t last_error_line;
};

inline void take_finding(void* context, const cgreel::script::Finding& finding) {
    Harness& h = *static_cast<Harness*>(context);
    if (finding.line < 0 || finding.line > cgreel::script::current_line_number(h.run.text)) std::abort();
    if (!cgreel::script::is_error(finding.kind)) return;
    if (finding.line < h.last_error_line) std::abort();
    h.last_error_line = finding.line;
}

inline Harness& harness() {
    static const auto made = [] {
        auto fresh = std::make_unique<Harness>();
        std::FILE* sink = memory_files::open_sink();
        if (sink == nullptr) std::abort();
        fresh->run.console = cgreel::platform::Console{sink, cgreel::platform::TextEncoding::cp932, nullptr};
        fresh->run.files = reading_layer(fresh->store);
        fresh->run.check.sink = {fresh.get(), take_finding};
        return fresh;
    }();
    return *made;
}

inline std::map<std::string, std::vector<std::uint8_t>> contents(const memory_files::Store& store) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& [path, entry] : store.entries) files[path] = entry.bytes;
    return files;
}

inline int run_input(const std::uint8_t* data, std::size_t size) {
    Harness& h = harness();
    h.store.entries.clear();
    memory_files::put_file(h.store, "a.bmp", script_fuzz::picture_a());
    memory_files::put_file(h.store, "b.bmp", script_fuzz::picture_b());
    const auto before = contents(h.store);
    if (!cgreel::script::load_script_bytes(h.run.text, data, size)) return 0;
    h.last_error_line = 0;
    cgreel::script::start_run(h.run);
    cgreel::script::check_text(h.run);
    if (contents(h.store) != before) std::abort();
    script_fuzz::check_register(h.run.frames);
    return 0;
}

}  // namespace check_fuzz
