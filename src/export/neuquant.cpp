/*
 * Learns a palette of 2 to 256 colours from RGBA pixels with a small neural network, then maps
 * pixels to palette entries. The constructor does all the learning: it spreads the neurons along a
 * grey ramp, learn() pulls them towards sampled pixels, and build_index() rounds them into
 * colormap_ and a list sorted by green. After that the object is only read. The colour maps keep
 * the neurons' order, and index_of() answers positions in that same order.
 */
#include "export/neuquant.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace ovrane::exporting {

namespace {

// Learning runs in this many cycles, each shrinking the learning rate and the
// neighbourhood.
constexpr int kCycles = 100;
// Steps through the sample by a prime that does not divide its length, so the
// walk visits pixels spread over the whole sample.
constexpr int kPrimes[] = {499, 491, 487, 503};
// Below this many pixels every pixel is used.
constexpr std::size_t kMinSamplePixels = 503;
// Frequency and bias of the competitive learning: a neuron that wins often
// gets a bias against it, so that rarely used neurons still learn.
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kGamma = 1024.0;
// Each cycle takes a thirtieth off the radius: 32 becomes about 30.9, used as 30.
constexpr double kRadiusDecrease = 30.0;

}  // namespace

NeuQuant::NeuQuant(int sample_factor, int colors, std::span<const std::uint8_t> pixels) {
    // At most 256 entries, so that every index fits the byte index_of() returns.
    const int net_size = std::clamp(colors, 2, 256);
    sample_factor = std::clamp(sample_factor, 1, 30);
    network_.resize(static_cast<std::size_t>(net_size));
    bias_.assign(network_.size(), 0.0);
    freq_.assign(network_.size(), 1.0 / net_size);
    for (std::size_t i = 0; i < network_.size(); ++i) {
        // With 16 colours the ramp goes in steps of 16, so neuron 3 starts at 48 in all four
        // channels. Without any pixels this ramp is the final palette.
        const double v = static_cast<double>(i) * 256.0 / net_size;
        network_[i] = {v, v, v, v};
    }
    learn(pixels, sample_factor);
    build_index();
}

void NeuQuant::learn(std::span<const std::uint8_t> pixels, int sample_factor) {
    const std::size_t count = pixels.size() / 4;
    if (count == 0) return;
    if (count < kMinSamplePixels) sample_factor = 1;
    const int net_size = static_cast<int>(network_.size());
    // The division is between integers: factors 10 and 12 both give 30 + 3 = 33.
    const double alpha_decrease = 30.0 + (sample_factor - 1) / 3;
    const std::size_t sample_pixels = count / static_cast<std::size_t>(sample_factor);
    // Samples per cycle: 100,000 pixels at factor 10 give 10,000 samples and a delta of 100. Under
    // 100 samples it would be 0, and the remainder taken in the loop would divide by zero.
    std::size_t delta = sample_pixels / kCycles;
    if (delta == 0) delta = 1;

    std::size_t step = 1;
    if (count >= kMinSamplePixels) {
        step = static_cast<std::size_t>(kPrimes[3]);
        for (int prime : kPrimes) {
            // For 998 pixels, 499 divides the count and would visit only two positions, so 491 is
            // taken.
            if (count % static_cast<std::size_t>(prime) != 0) {
                step = static_cast<std::size_t>(prime);
                break;
            }
        }
    }

    double alpha = 1.0;
    double radius = net_size / 8.0;
    auto whole_radius = [](double r) {
        // A radius below 2 counts as 0, and from then on only the winner moves. With 8 colours
        // that holds from the start.
        const int rad = static_cast<int>(r);
        return rad <= 1 ? 0 : rad;
    };
    int rad = whole_radius(radius);

    std::size_t pos = 0;
    for (std::size_t i = 0; i < sample_pixels;) {
        const std::uint8_t* p = pixels.data() + pos * 4;
        const Neuron pixel{double(p[0]), double(p[1]), double(p[2]), double(p[3])};
        const std::size_t winner = contest(pixel);
        alter_single(alpha, winner, pixel);
        if (rad > 0) alter_neighbours(alpha, rad, winner, pixel);
        pos += step;
        // One subtraction is enough, because step is never larger than count.
        if (pos >= count) pos -= count;
        ++i;
        if (i % delta == 0) {
            alpha -= alpha / alpha_decrease;
            radius -= radius / kRadiusDecrease;
            rad = whole_radius(radius);
        }
    }
}

// Finds two neurons: the nearest one, which is charged for winning, and the one with the smallest
// distance after its bias is subtracted, which is returned to be moved. On a tie the lower index
// wins.
std::size_t NeuQuant::contest(const Neuron& pixel) {
    double best_distance = INFINITY;
    double best_bias_distance = INFINITY;
    std::size_t best = 0;
    std::size_t best_biased = 0;
    for (std::size_t i = 0; i < network_.size(); ++i) {
        const Neuron& n = network_[i];
        const double distance = std::abs(n[0] - pixel[0]) + std::abs(n[1] - pixel[1]) + std::abs(n[2] - pixel[2]) +
                                std::abs(n[3] - pixel[3]);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
        const double biased = distance - bias_[i];
        if (biased < best_bias_distance) {
            best_bias_distance = biased;
            best_biased = i;
        }
        // kBeta * kGamma is 1, so each contest adds a neuron's frequency to its bias, while the
        // nearest loses 1 below. At a frequency of 1/256, one win in 256 contests keeps the bias
        // level.
        const double beta_freq = freq_[i] * kBeta;
        freq_[i] -= beta_freq;
        bias_[i] += beta_freq * kGamma;
    }
    freq_[best] += kBeta;
    bias_[best] -= kBeta * kGamma;
    return best_biased;
}

// Moves the neuron the fraction alpha of the way: at 0.5, a channel of 100 goes to 150 for a pixel
// value of 200.
void NeuQuant::alter_single(double alpha, std::size_t i, const Neuron& pixel) {
    for (int c = 0; c < 4; ++c) network_[i][c] -= alpha * (network_[i][c] - pixel[c]);
}

void NeuQuant::alter_neighbours(double alpha, int radius, std::size_t i, const Neuron& pixel) {
    const int net_size = static_cast<int>(network_.size());
    const int centre = static_cast<int>(i);
    // Both limits are exclusive, so -1 lets the walk reach neuron 0.
    const int lo = std::max(centre - radius, -1);
    const int hi = std::min(centre + radius, net_size);
    const double r2 = double(radius) * radius;
    int up = centre + 1;
    int down = centre - 1;
    int m = 1;
    while (up < hi || down > lo) {
        // m is the distance from the centre on both sides, and the pull fades with its square:
        // radius 4 gives 15/16, 12/16 and 7/16 of alpha. The caller skips radius 0, which would
        // divide by zero here.
        const double a = alpha * (r2 - double(m) * m) / r2;
        ++m;
        if (up < hi) {
            for (int c = 0; c < 4; ++c) network_[up][c] -= a * (network_[up][c] - pixel[c]);
            ++up;
        }
        if (down > lo) {
            for (int c = 0; c < 4; ++c) network_[down][c] -= a * (network_[down][c] - pixel[c]);
            --down;
        }
    }
}

void NeuQuant::build_index() {
    colormap_.resize(network_.size());
    sorted_.resize(network_.size());
    for (std::size_t i = 0; i < network_.size(); ++i) {
        for (int c = 0; c < 4; ++c)
            colormap_[i][c] = static_cast<std::uint8_t>(std::clamp(std::lround(network_[i][c]), 0L, 255L));
        sorted_[i].rgba = {colormap_[i][0], colormap_[i][1], colormap_[i][2], colormap_[i][3]};
        // Sorting moves the entries, so each one remembers its place in colormap_.
        sorted_[i].index = static_cast<std::uint8_t>(i);
    }
    std::stable_sort(sorted_.begin(), sorted_.end(),
                     [](const Entry& a, const Entry& b) { return a.rgba[1] < b.rgba[1]; });
    std::size_t pos = 0;
    for (int g = 0; g < 256; ++g) {
        while (pos < sorted_.size() && sorted_[pos].rgba[1] < g) ++pos;
        // The first entry whose green is at least g, or the last entry if there is none. Greens
        // 10, 10, 200 give 0 up to g = 10 and 2 from 11 on.
        green_start_[static_cast<std::size_t>(g)] = static_cast<int>(std::min(pos, sorted_.size() - 1));
    }
}

std::vector<std::uint8_t> NeuQuant::color_map_rgb() const {
    std::vector<std::uint8_t> out;
    out.reserve(colormap_.size() * 3);
    for (const auto& c : colormap_) out.insert(out.end(), {c[0], c[1], c[2]});
    return out;
}

std::vector<std::uint8_t> NeuQuant::color_map_rgba() const {
    std::vector<std::uint8_t> out;
    out.reserve(colormap_.size() * 4);
    for (const auto& c : colormap_) out.insert(out.end(), c.begin(), c.end());
    return out;
}

std::uint8_t NeuQuant::index_of(std::span<const std::uint8_t, 4> pixel) const {
    return index_of(pixel[0], pixel[1], pixel[2], pixel[3]);
}

std::uint8_t NeuQuant::index_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const {
    // Search outwards from the entries of the same green, in both directions,
    // until the green difference alone is no better than the best found.
    const int n = static_cast<int>(sorted_.size());
    int up = green_start_[g];
    int down = up - 1;
    int best_distance = INT_MAX;
    std::uint8_t best = 0;
    auto rest = [&](const Entry& e) { return std::abs(e.rgba[0] - r) + std::abs(e.rgba[2] - b) + std::abs(e.rgba[3] - a); };
    while (up < n || down >= 0) {
        if (up < n) {
            const Entry& e = sorted_[static_cast<std::size_t>(up)];
            int distance = std::abs(e.rgba[1] - g);
            // The other channels can only add to the distance, and greens further on differ even
            // more, so this direction is finished. If the best is 15, a green difference of 40
            // ends it.
            if (distance >= best_distance) {
                up = n;
            } else {
                ++up;
                distance += rest(e);
                if (distance < best_distance) {
                    best_distance = distance;
                    best = e.index;
                }
            }
        }
        if (down >= 0) {
            const Entry& e = sorted_[static_cast<std::size_t>(down)];
            int distance = std::abs(g - e.rgba[1]);
            if (distance >= best_distance) {
                down = -1;
            } else {
                --down;
                distance += rest(e);
                if (distance < best_distance) {
                    best_distance = distance;
                    best = e.index;
                }
            }
        }
    }
    return best;
}

}  // namespace ovrane::exporting
