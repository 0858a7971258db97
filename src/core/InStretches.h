#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

/* Rows 0 to count − 1 shared out among the machine's cores: each call of work(first, end)
 * gets its own stretch, and returns what it found, the results summed. */
template <class TWork>
std::size_t InStretches(std::uint32_t count, TWork work)
{
#ifdef CORVANE_ONE_THREAD
    return work(0, count);
#else
    const std::uint32_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    const std::uint32_t stretches = std::min(cores, std::max(count / 16, 1u));
    std::vector<std::size_t> found(stretches, 0);
    auto stretch = [&](std::uint32_t i) {
        found[i] = work(std::uint32_t(std::uint64_t(count) * i / stretches),
                        std::uint32_t(std::uint64_t(count) * (i + 1) / stretches));
    };
    std::vector<std::jthread> helpers;
    std::uint32_t started = 1;
    try {
        for (; started < stretches; ++started)
            helpers.emplace_back(stretch, started);
    } catch (const std::system_error &) {
        // No thread to be had: the stretches not started are done here.
    }
    for (std::uint32_t i = started; i < stretches; ++i)
        stretch(i);
    stretch(0);
    helpers.clear(); // joined
    std::size_t sum = 0;
    for (const std::size_t n : found)
        sum += n;
    return sum;
#endif
}
