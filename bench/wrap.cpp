// Cost of re-wrapping a long text, plainly and balanced, as reframing pays it
// for every text item (up to ten times an item) at widths near 24 characters.
//
//   bench_wrap [width]
//
// Each length runs in a child process of its own, so that the peak memory it
// reports is that length's alone.
#include "foundation/wrap.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ovrane::foundation;

namespace {

const char* const kWords[] = {"a",     "the",   "growth",  "in",      "revenue", "people", "of",   "ideas",
                              "paper", "to",    "launch",  "team",    "is",      "market", "plan", "future",
                              "data",  "story", "habits",  "sleep",   "walk",    "focus",  "and",  "tomorrow",
                              "we",    "saved", "monthly", "because", "it",      "grows",  "I",    "interest"};

// `count` words drawn from the list above by a fixed sequence, with a full
// stop now and then.
std::string make_text(int count) {
    std::string text;
    std::uint32_t state = 12345;
    for (int k = 0; k < count; ++k) {
        state = state * 1664525u + 1013904223u;
        if (k > 0) text += ' ';
        text += kWords[(state >> 16) % std::size(kWords)];
        if (state % 11 == 0) text += '.';
    }
    return text;
}

template <typename Fn>
double best_ms(Fn&& fn) {
    double best = 0.0;
    double spent = 0.0;
    // The machine is shared: the best of a few rounds is the cost itself, as
    // many as fit in about two seconds (one at least, five at most).
    for (int round = 0; round < 5 && (round == 0 || spent < 2000.0); ++round) {
        const auto start = std::chrono::steady_clock::now();
        const std::string out = fn();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (out.empty()) fmt::print("");  // keep the work observable
        best = round == 0 ? ms : std::min(best, ms);
        spent += ms;
    }
    return best;
}

void measure(int words, std::size_t width) {
    const std::string text = make_text(words);
    const double plain = best_ms([&] { return rewrap_text(text, width); });
    const double balanced = best_ms([&] { return rewrap_balanced(text, width); });
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    fmt::print("{:5} words at width {}: plain {:9.2f} ms, balanced {:9.2f} ms, peak memory {:.1f} MB\n", words,
               width, plain, balanced, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const auto width = static_cast<std::size_t>(argc > 1 ? std::max(1, std::atoi(argv[1])) : 24);
    for (const int words : {400, 1600, 6400}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            measure(words, width);
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    }
    return 0;
}
