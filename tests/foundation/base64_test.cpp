/*
 * Holds Base64 encoding and decoding to fixed pairs, to round trips over the 256 byte values, and
 * to a list of malformed texts. Decoding answers either the bytes or an error message, so each
 * test first asserts which of the two it got; the messages are compared word for word.
 */
#include "foundation/base64.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ovrane::foundation::base64_decode;
using ovrane::foundation::base64_encode;

namespace {

// RFC 4648's test vectors, plus bytes that use the last letters of the
// alphabet and a zero byte.
const std::vector<std::pair<std::string, std::string>> kVectors = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {"\xff\xfe\xfd", "//79"},
    {"\xfb\xff", "+/8="},
    {std::string("\x00", 1), "AA=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const auto& [bytes, text] : kVectors) {
        EXPECT_EQ(base64_encode(bytes), text);
        auto decoded = base64_decode(text);
        ASSERT_TRUE(decoded) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // Dropping 0 to 3 leading bytes leaves lengths 256, 255, 254 and 253, which are 1, 0, 2 and 1
    // modulo 3, so endings with two, no and one padding sign are covered.
    for (std::size_t cut = 0; cut < 4; ++cut) {
        const std::string bytes = all.substr(cut);
        auto decoded = base64_decode(base64_encode(bytes));
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Base64, RefusesTextThatIsNotStrictStandardBase64) {
    // The length is judged before the characters: the text with a line feed has 9 characters and
    // is refused for that. In "Zh==" the h stands for 33, binary 100001, whose low four bits
    // belong to no byte and must be zero, as they are in g, 32.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zg=", "Invalid Base64 length 3."},
        {"Zm9vY", "Invalid Base64 length 5."},
        {"Zm9v\nYmFy", "Invalid Base64 length 9."},
        {"Zm-v", "Invalid Base64 character 45 at offset 2."},        // the URL-safe alphabet
        {"Zm9_", "Invalid Base64 character 95 at offset 3."},
        {"Zm9v Zg=", "Invalid Base64 character 32 at offset 4."},
        {"Zg==Zm9v", "Invalid Base64 character 61 at offset 2."},    // padding in the middle
        {"Z===", "Invalid Base64 character 61 at offset 1."},
        {"Zh==", "Invalid Base64 ending at offset 1."},              // leftover bits set
        {"Zm9=", "Invalid Base64 ending at offset 2."},
    };
    for (const auto& [text, message] : cases) {
        auto decoded = base64_decode(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(decoded.error(), message) << text;
    }
}

}  // namespace
