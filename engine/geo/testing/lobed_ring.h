#pragma once

// The label benchmark's coastline-like ring, shared by the finders' tests:
// a circle of n vertices with 2 to 9 lobes and noise, its radius factor
// kept at least minF.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "util/core/zu_types.h"

inline std::vector<_FPOINT> LobedRing(std::mt19937& rng, double cx, double cy, double r, int n, double minF)
{
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    std::uniform_int_distribution<int> lobes(2, 9);
    const int k = lobes(rng);
    std::vector<_FPOINT> ring;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        const double f = std::max(minF, 1 + 0.35 * std::sin(k * t) + noise(rng));
        ring.push_back(_FPOINT(cx + r * f * std::cos(t), cy + r * f * std::sin(t), 0));
    }
    return ring;
}
