#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

/*
 * Each benchmark program measures its work and its physical floor side by side in one run
 * and prints their ratio, so that a slower or faster machine does not change the verdict.
 */
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median"
                                                  : run.repetitions <= 1)
                Times[run.run_name.function_name
                      + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
    }

    /** Prints work / floor and returns whether it is within the limit. */
    bool Verdict(const std::string &work, const std::string &floor, double limit) const
    {
        const auto w = Times.find(work), f = Times.find(floor);
        if (w == Times.end() || f == Times.end())
            return true; // filtered out on the command line
        const double ratio = w->second / f->second;
        std::printf("%s / %s = %.2f (limit %.2f): %s\n", work.c_str(), floor.c_str(), ratio, limit,
                    ratio <= limit ? "within" : "OVER");
        return ratio <= limit;
    }

    /** The median time of a benchmark in its unit, 0 where it did not run. */
    double Median(const std::string &name) const
    {
        const auto at = Times.find(name);
        return at == Times.end() ? 0 : at->second;
    }

    /** Prints work / floor where it is only for comparison. */
    void Compare(const std::string &work, const std::string &floor) const
    {
        const auto w = Times.find(work), f = Times.find(floor);
        if (w != Times.end() && f != Times.end())
            std::printf("%s / %s = %.2f (for comparison)\n", work.c_str(), floor.c_str(),
                        w->second / f->second);
    }

private:
    std::map<std::string, double> Times;
};

/*
 * Sides compared in turns rather than one after the other: on a virtual machine, memory a
 * process frees goes back to the host after a while and costs much more to touch again, so
 * a side that ran longer, or right after a long one, would pay for it and the other not.
 */

/* One run of a side: its wall time and the minor page faults it took. */
struct TSample {
    double Ms = 0;
    long Faults = 0;
};

inline long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

template <class F>
TSample Timed(F &&side)
{
    side(); // untimed: the timed run meets memory as this one left it
    const long faults = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    side();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), MinorFaults() - faults};
}

/* The median sample by time. */
inline TSample Median(std::vector<TSample> samples)
{
    std::sort(samples.begin(), samples.end(),
              [](const TSample &a, const TSample &b) { return a.Ms < b.Ms; });
    return samples[samples.size() / 2];
}

/* The median run of each side, the sides timed in turns and the order turned each round. */
inline std::vector<TSample> InTurns(int rounds, const std::vector<std::function<void()>> &sides)
{
    std::vector<std::vector<TSample>> samples(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (i + std::size_t(round)) % sides.size();
            samples[side].push_back(Timed(sides[side]));
        }
    std::vector<TSample> medians;
    for (const std::vector<TSample> &each : samples)
        medians.push_back(Median(each));
    return medians;
}
