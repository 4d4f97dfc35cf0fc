// The peak limiter on the synthesiser's output: a dense passage never reaches full scale.
#include "platform/media/MidiDevice.h"

#include <algorithm>
#include <cmath>

namespace zypo {

namespace {
/// The limiter's ceiling (-1 dBFS) and how fast its gain comes back after a peak (about 0.2 s).
constexpr float LimitCeiling = 0.891f;
constexpr float LimitReleasePerBlock = 0.0145f;
} // namespace

void MidiEngine::limit(int frames, float* left, float* right) {
    // A peak limiter over one block: the block's gain is never above what keeps its highest
    // sample under the ceiling (so nothing reaches full scale and nothing is clipped), and it
    // comes back towards 1 smoothly, block by block, once the peak has passed.
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const float needed = peak > LimitCeiling ? LimitCeiling / peak : 1.0f;
    const float released = limiterGain_ + (1.0f - limiterGain_) * LimitReleasePerBlock;
    const float from = limiterGain_;
    const float to = std::min(needed, released);
    if (to >= 1.0f && from >= 1.0f) {
        limiterGain_ = 1.0f;
        return;
    }
    for (int i = 0; i < frames; ++i) {
        // Down at once (the peak may be the block's first sample), up along a ramp.
        const float g =
            to < from ? to : from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
        left[i] *= g;
        right[i] *= g;
    }
    limiterGain_ = to;
}

} // namespace zypo
