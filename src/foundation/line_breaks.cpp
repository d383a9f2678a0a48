/*
 * Finds line breaks with ICU and decides whether two broken lines join again without a space. The
 * break search uses one iterator per thread, pointed at the new text on each call, while the
 * joining test looks only at the character properties on both sides of the break.
 */
#include "foundation/line_breaks.hpp"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <memory>

namespace ovrane::foundation {

namespace {

struct BreakIteratorClose {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

struct TextClose {
    void operator()(UText* t) const { utext_close(t); }
};

// Opening a line-break iterator loads its rules and dictionaries: each thread
// opens one and keeps it.
UBreakIterator* line_iterator() {
    // A failed opening is kept as null too, so it is not tried again on this thread and every
    // later call there finds no breaks.
    thread_local const std::unique_ptr<UBreakIterator, BreakIteratorClose> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            ubrk_close(opened);
            opened = nullptr;
        }
        return std::unique_ptr<UBreakIterator, BreakIteratorClose>(opened);
    }();
    return it.get();
}

bool written_without_spaces(char32_t c) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK)) {
    case U_LB_IDEOGRAPHIC:
    case U_LB_CONDITIONAL_JAPANESE_STARTER:
    case U_LB_COMPLEX_CONTEXT:
        return true;
    default:
        return false;
    }
}

bool spaced_letter_or_digit(char32_t c) {
    // Ideographs count as alphabetic in Unicode, so they have to be excluded explicitly.
    return (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) || u_isdigit(static_cast<UChar32>(c))) &&
           !written_without_spaces(c);
}

}  // namespace

std::vector<std::size_t> line_break_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    UBreakIterator* it = line_iterator();
    // The iterator counts in 32 bits.
    if (it == nullptr || text.empty() || text.size() > 0x7fffffffu) return offsets;
    UErrorCode status = U_ZERO_ERROR;
    // Over UTF-8 the iterator's positions are byte offsets.
    const std::unique_ptr<UText, TextClose> utf8(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    // The iterator outlives this call but the text may not, so each use has to set its text first.
    ubrk_setUText(it, utf8.get(), &status);
    if (U_FAILURE(status)) return offsets;
    // Starting with the boundary after 0 leaves out the text's start and keeps offset - 1 below
    // within range.
    for (int32_t at = ubrk_following(it, 0); at != UBRK_DONE; at = ubrk_next(it)) {
        const auto offset = static_cast<std::size_t>(at);
        if (offset >= text.size()) break;
        // In "a-b c" the iterator stops at 2 and 4; the stop after the hyphen is dropped and 4
        // remains.
        if (text[offset - 1] == '-') continue;
        offsets.push_back(offset);
    }
    return offsets;
}

bool joins_without_space(char32_t before, char32_t after) {
    if (!written_without_spaces(before) && !written_without_spaces(after)) return false;
    // An ideograph followed by "a" gets a space, but one followed by an ideographic full stop does
    // not, as that is neither letter nor digit.
    return !spaced_letter_or_digit(before) && !spaced_letter_or_digit(after);
}

}  // namespace ovrane::foundation
