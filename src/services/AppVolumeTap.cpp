/*
 * Mixes one application's sound at reduced volume: gainOf() turns a volume into a factor, and
 * render() copies samples channel by channel, scaled by it.
 */
#include "services/AppVolumeTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zenspan::AppVolumeTap {

float gainOf(double volume) {
    // The negated test also catches NaN, for which every comparison is false; testing for volume
    // <= 0 would let it through.
    if (!(volume > 0))
        return 0.0f;
    return float(std::min(volume, 1.0));
}

void render(std::span<const AudioBuffer> input, std::span<AudioBuffer> output, float gain) {
    for (AudioBuffer& buffer : output)
        if (buffer.data)
            std::memset(buffer.data, 0, buffer.byteSize);
    if (input.empty() || input.front().channels == 0)
        return;
    if (!(gain > 0))
        gain = 0;
    gain = std::min(gain, 1.0f);

    // Buffers skipped below do not advance this number. With two stereo input buffers, output
    // channel 3 starts with rest 3, loses the first buffer's 2 and reads channel 1 of the second.
    unsigned channel = 0; // the output channel's number across buffers with data
    for (AudioBuffer& out : output) {
        if (!out.data || out.channels == 0)
            continue;
        const std::size_t outFrames = out.byteSize / (sizeof(float) * out.channels);
        for (unsigned k = 0; k < out.channels; ++k, ++channel) {
            // Find input channel `channel`.
            unsigned rest = channel;
            const AudioBuffer* source = nullptr;
            for (const AudioBuffer& in : input) {
                if (rest < in.channels) {
                    source = &in;
                    break;
                }
                rest -= in.channels;
            }
            if (!source || !source->data || source->channels == 0)
                continue;
            // Each buffer bounds the frames read from it or written to it.
            const std::size_t inFrames = source->byteSize / (sizeof(float) * source->channels);
            const std::size_t frames = std::min(outFrames, inFrames);
            for (std::size_t f = 0; f < frames; ++f)
                out.data[f * out.channels + k] = source->data[f * source->channels + rest] * gain;
        }
    }
}

} // namespace zenspan::AppVolumeTap
