// Each message exists twice in the table, in code page 932 and in UTF-8.
// The two must say the same, and a Windows console window, which is written
// in UTF-16 converted from the code page 932 bytes, must show that text too.
#include <gtest/gtest.h>

#include <string>

#include "platform/console.hpp"
#include "platform/messages.hpp"

#if defined(_WIN32)
#include <vector>
#else
#include <iconv.h>
#endif

namespace {

using cgreel::platform::Message;
using cgreel::platform::TextEncoding;

std::u32string decode_utf8(const std::string& text) {
    std::u32string code_points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        code_points.push_back(value);
        i += static_cast<std::size_t>(length);
    }
    return code_points;
}

#if defined(_WIN32)
// What a console window is given for the code page 932 bytes.
std::u32string shown_in_a_window(const std::string& cp932) {
    std::vector<wchar_t> wide(cp932.size() + 1);
    const std::size_t units = cgreel::platform::cp932_to_utf16(cp932.data(), cp932.size(), wide.data(), wide.size());
    EXPECT_TRUE(units > 0 || cp932.empty());
    std::u32string code_points;
    for (std::size_t i = 0; i < units; ++i) code_points.push_back(static_cast<char32_t>(wide[i]));  // no surrogates here
    return code_points;
}
#else
// The same bytes read by the C library's own code page 932 table.
std::u32string shown_in_a_window(const std::string& cp932) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string in = cp932;
    std::string out(4 * in.size() + 4, '\0');
    char* in_next = in.data();
    char* out_next = out.data();
    std::size_t in_left = in.size();
    std::size_t out_left = out.size();
    EXPECT_NE(iconv(converter, &in_next, &in_left, &out_next, &out_left), static_cast<std::size_t>(-1));
    iconv_close(converter);
    out.resize(out.size() - out_left);
    return decode_utf8(out);
}
#endif

TEST(Messages, EveryTextSaysTheSameInBothEncodingsAndInAConsoleWindow) {
    for (int m = 0; m < cgreel::platform::message_count; ++m) {
        const auto message = static_cast<Message>(m);
        SCOPED_TRACE(m);
        const std::string cp932 = cgreel::platform::message_text(message, TextEncoding::cp932);
        const std::string utf8 = cgreel::platform::message_text(message, TextEncoding::utf8);
        EXPECT_EQ(shown_in_a_window(cp932), decode_utf8(utf8));
    }
}

}  // namespace
