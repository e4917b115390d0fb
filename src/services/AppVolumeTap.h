#pragma once

#include <cstddef>
#include <span>

namespace zenspan {

// One buffer of interleaved 32-bit float samples, as an audio device hands them over.
struct AudioBuffer {
    unsigned channels = 0;
    // Null for a buffer without data.
    float* data = nullptr;
    std::size_t byteSize = 0;
};

namespace AppVolumeTap {

// The gain of a volume: clamped to 0...1 (anything not a number is 0).
float gainOf(double volume);

// Plays `input` into `output` at `gain`: every output buffer with data is zeroed, then each
// output channel (numbered across the buffers that have data) gets the input channel of the
// same number times the gain, for as many frames as both buffers hold. Extra output channels,
// and frames past the input, stay silent. Safe for a real-time thread: no allocation, no lock;
// every frame count is bounded by the buffer it is read from or written to, and a buffer of 0
// channels is never divided by.
void render(std::span<const AudioBuffer> input, std::span<AudioBuffer> output, float gain);

} // namespace AppVolumeTap

} // namespace zenspan
