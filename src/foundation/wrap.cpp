#include "foundation/wrap.hpp"

#include <algorithm>
#include <compare>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/line_breaks.hpp"
#include "foundation/unicode.hpp"

namespace ovrane::foundation {

namespace {

// Byte length of the run of code points from the start for which `keep` holds.
template <typename Pred>
std::size_t prefix_while(std::string_view text, Pred keep) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!keep(decode_utf8(text, next))) break;
        pos = next;
    }
    return pos;
}

// What stands between two places where a line may break: words (runs of
// white space made one space) or parts of a word of a script that has no
// spaces, such as Thai or Japanese.
struct Piece {
    std::string text;
    std::size_t chars = 0;
    bool spaced = false;  // white space stands before it
};

std::vector<Piece> break_pieces(std::string_view body) {
    const std::vector<std::size_t> breaks = line_break_offsets(body);
    std::vector<Piece> pieces;
    for (std::string_view word : split_white_space(body)) {
        const auto start = static_cast<std::size_t>(word.data() - body.data());
        const auto end = start + word.size();
        auto cut = std::ranges::upper_bound(breaks, start);
        for (std::size_t from = start; from < end;) {
            const std::size_t to = cut != breaks.end() && *cut < end ? *cut++ : end;
            const std::string_view part = body.substr(from, to - from);
            const bool spaced = from == start && !pieces.empty();
            if (pieces.empty() || std::ranges::binary_search(breaks, from)) {
                pieces.push_back(Piece{std::string(part), utf8_length(part), spaced});
            } else {
                // No break here (before a closing mark, say): the piece goes on.
                Piece& last = pieces.back();
                if (spaced) last.text += ' ';
                last.text += part;
                last.chars += utf8_length(part) + (spaced ? 1 : 0);
            }
            from = to;
        }
    }
    return pieces;
}

// A text made ready to wrap: what stands before the first line and between
// two lines, and the pieces to fill them with.
struct Wrapping {
    std::string head;
    std::string joint = "\n";
    std::vector<Piece> pieces;

    // The head, then the lines starting at the given pieces.
    std::string text(const std::vector<std::size_t>& starts) const {
        std::string out = head;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            if (k > 0) out += joint;
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : pieces.size();
            for (std::size_t i = starts[k]; i < end; ++i) {
                if (i > starts[k] && pieces[i].spaced) out += ' ';
                out += pieces[i].text;
            }
        }
        return out;
    }
};

Wrapping prepare(std::string_view text) {
    const std::size_t lead_len = prefix_while(text, [](char32_t c) { return !is_alphabetic(c) && !is_numeric(c); });
    // A text without any letter or digit has no lead at all.
    const std::string_view lead = lead_len < text.size() ? text.substr(0, lead_len) : std::string_view{};
    const bool bullet = lead.find_first_of("*-") != std::string_view::npos ||
                        lead.find("\u2022") != std::string_view::npos;
    Wrapping w;
    std::string_view body = text;
    if (bullet) {
        w.head = lead;
        w.joint += "    ";
        body = text.substr(lead.size());
    } else {
        w.head = text.substr(0, prefix_while(text, is_white_space));
        w.joint += w.head;
    }
    w.pieces = break_pieces(body);
    return w;
}

// Where each line starts when lines are filled greedily up to `width`.
std::vector<std::size_t> greedy_starts(const Wrapping& w, std::size_t width) {
    std::vector<std::size_t> starts;
    std::size_t line_chars = 0;
    for (std::size_t i = 0; i < w.pieces.size(); ++i) {
        const Piece& piece = w.pieces[i];
        const std::size_t gap = piece.spaced ? 1 : 0;
        if (!starts.empty() && line_chars + gap + piece.chars <= width) {
            line_chars += gap + piece.chars;
        } else {
            starts.push_back(i);
            line_chars = piece.chars;
        }
    }
    return starts;
}

// How a set of lines reads: lines of one word in a text of several, then the
// sum of the squared line lengths (least when the lines are even).
struct LineCost {
    std::size_t lonely = 0;
    std::size_t squares = 0;
    auto operator<=>(const LineCost&) const = default;
};

// How many pieces from the end `count` lines no longer than `longest` can
// hold at most, filled greedily from the last line backwards: [m] for m lines.
std::vector<std::size_t> back_reach(const Wrapping& w, std::size_t count, std::size_t longest) {
    const std::size_t n = w.pieces.size();
    std::vector<std::size_t> reach(count + 1, n);
    reach[0] = 0;
    std::size_t lines = 0;
    std::size_t line_chars = 0;
    for (std::size_t i = n; i-- > 0;) {
        const Piece& piece = w.pieces[i];
        const std::size_t gap = i + 1 < n && w.pieces[i + 1].spaced ? 1 : 0;
        if (lines > 0 && line_chars + gap + piece.chars <= longest) {
            line_chars += gap + piece.chars;
            continue;
        }
        // Piece i starts a new line from the back: the lines so far hold the rest.
        if (lines <= count && lines > 0) reach[lines] = n - i - 1;
        ++lines;
        line_chars = piece.chars;
    }
    return reach;
}

// The best `count` lines no longer than `longest` (a piece longer than that
// stands alone), as the starts of the lines, with their cost; nothing when
// the pieces take more lines. `filled` is where filling to `longest` starts
// its lines.
//
// Only the line ends that can both be reached from the start and still lead
// to `count` lines in all are worked out: the k-th line can end no later than
// filling from the front ends it, and no earlier than filling from the back
// leaves room for. With as many lines as filling takes, that is a line's
// worth of pieces or two for each line, so the cost grows with the length of
// the text rather than with its square.
std::optional<std::pair<LineCost, std::vector<std::size_t>>> best_lines(const Wrapping& w, std::size_t count,
                                                                       std::size_t longest,
                                                                       const std::vector<std::size_t>& filled) {
    const std::size_t n = w.pieces.size();
    if (filled.size() > count || count > n) return std::nullopt;
    const std::vector<std::size_t> back = back_reach(w, count, longest);
    // The k lines end after lo[k]..hi[k] pieces.
    std::vector<std::size_t> lo(count + 1), hi(count + 1);
    for (std::size_t k = 0; k <= count; ++k) {
        lo[k] = std::max(k, n - back[count - k]);
        hi[k] = std::min(k < filled.size() ? filled[k] : n, n - count + k);
        if (lo[k] > hi[k]) return std::nullopt;
    }
    // cost[k][i - lo[k]]: the best k lines of the first i pieces; from[k][...]: where the last of them starts.
    std::vector<std::vector<std::optional<LineCost>>> cost(count + 1);
    std::vector<std::vector<std::size_t>> from(count + 1);
    for (std::size_t k = 0; k <= count; ++k) {
        cost[k].resize(hi[k] - lo[k] + 1);
        from[k].resize(hi[k] - lo[k] + 1, 0);
    }
    cost[0][0] = LineCost{};
    for (std::size_t k = 1; k <= count; ++k) {
        for (std::size_t i = lo[k]; i <= hi[k]; ++i) {
            std::optional<LineCost>& best = cost[k][i - lo[k]];
            std::size_t chars = 0;  // of pieces [j, i)
            for (std::size_t j = i; j-- > lo[k - 1];) {
                chars += w.pieces[j].chars + (j + 1 < i && w.pieces[j + 1].spaced ? 1 : 0);
                if (i - j > 1 && chars > longest) break;
                if (j > hi[k - 1] || !cost[k - 1][j - lo[k - 1]]) continue;
                LineCost c = *cost[k - 1][j - lo[k - 1]];
                c.lonely += i - j == 1 && n > 1 ? 1 : 0;
                c.squares += chars * chars;
                if (!best || c < *best) {
                    best = c;
                    from[k][i - lo[k]] = j;
                }
            }
        }
    }
    if (!cost[count][n - lo[count]]) return std::nullopt;
    std::vector<std::size_t> starts(count);
    for (std::size_t k = count, i = n; k > 0; --k) {
        starts[k - 1] = from[k][i - lo[k]];
        i = starts[k - 1];
    }
    return std::pair{*cost[count][n - lo[count]], std::move(starts)};
}

}  // namespace

std::string rewrap_text(std::string_view text, std::size_t width) {
    const Wrapping w = prepare(text);
    return w.text(greedy_starts(w, width));
}

std::string rewrap_balanced(std::string_view text, std::size_t width) {
    const Wrapping w = prepare(text);
    const std::vector<std::size_t> greedy = greedy_starts(w, width);
    if (greedy.size() < 2) return w.text(greedy);
    // As many lines as filling takes; of those no longer than some length,
    // the fewest lonely words, then the shortest longest line, then the
    // evenest.
    // Filling to a length keeps its lines where it leaves no more words alone.
    const auto lonely_of = [&](const std::vector<std::size_t>& starts) {
        std::size_t lonely = 0;
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : w.pieces.size();
            lonely += end - starts[k] == 1 && w.pieces.size() > 1 ? 1 : 0;
        }
        return lonely;
    };
    std::optional<std::pair<LineCost, std::vector<std::size_t>>> best;
    for (std::size_t longest = width; longest > 0; --longest) {
        std::vector<std::size_t> filled = greedy_starts(w, longest);
        auto lines = best_lines(w, greedy.size(), longest, filled);
        if (!lines) break;
        if (filled.size() == greedy.size() && lonely_of(filled) <= lines->first.lonely) lines->second = std::move(filled);
        if (!best || lines->first.lonely <= best->first.lonely) best = std::move(lines);
    }
    return best ? w.text(best->second) : w.text(greedy);
}

}  // namespace ovrane::foundation
