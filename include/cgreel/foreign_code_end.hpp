// Closes the region foreign_code_begin.hpp opened.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC diagnostic pop
#endif
