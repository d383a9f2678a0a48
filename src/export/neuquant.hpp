#pragma once
// The NeuQuant colour quantiser: a self-organising map of up to 256 neurons is
// trained on a sample of RGBA pixels and then serves as the palette. Animated
// GIFs share one palette built this way from a sample of their frames.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ovrane::exporting {

class NeuQuant {
public:
    // Learns a palette of `colors` entries (2..256) from `pixels`, RGBA bytes
    // (a trailing partial pixel is ignored). `sample_factor` 1..30: 1 looks at
    // every sampled pixel, 10 at about a tenth of them.
    NeuQuant(int sample_factor, int colors, std::span<const std::uint8_t> pixels);

    // The palette as red, green, blue triples, one per entry.
    std::vector<std::uint8_t> color_map_rgb() const;
    // The palette as red, green, blue, alpha quadruples.
    std::vector<std::uint8_t> color_map_rgba() const;

    // The palette entry nearest to an RGBA pixel.
    std::uint8_t index_of(std::span<const std::uint8_t, 4> pixel) const;
    std::uint8_t index_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) const;

    int size() const { return static_cast<int>(colormap_.size()); }

private:
    using Neuron = std::array<double, 4>;  // r, g, b, a

    void learn(std::span<const std::uint8_t> pixels, int sample_factor);
    std::size_t contest(const Neuron& pixel);
    void alter_single(double alpha, std::size_t i, const Neuron& pixel);
    void alter_neighbours(double alpha, int radius, std::size_t i, const Neuron& pixel);
    void build_index();

    std::vector<Neuron> network_;
    std::vector<double> bias_;
    std::vector<double> freq_;
    // After learning: the palette sorted by green, each with its palette index.
    struct Entry {
        std::array<int, 4> rgba{};
        std::uint8_t index = 0;
    };
    std::vector<Entry> sorted_;
    std::vector<std::array<std::uint8_t, 4>> colormap_;  // in palette order
    std::array<int, 256> green_start_{};                  // first sorted entry per green value
};

}  // namespace ovrane::exporting
