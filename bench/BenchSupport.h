#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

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
