#include "BenchRounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double UnitSeconds(const std::string &unit)
{
    return unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1;
}

std::map<std::string, double> RatioValues(const TRatios &ratios, const TSeconds &seconds)
{
    std::map<std::string, double> values;
    ratios(seconds, [&](const std::string &name, double value, double) {
        if (!std::isnan(value))
            values[name] = value;
    });
    return values;
}

} // namespace

void TSamples::ReportRuns(const std::vector<Run> &runs)
{
    // A benchmark that reports only its aggregates gives its median as the round's sample.
    const bool aggregatesOnly = std::none_of(
        runs.begin(), runs.end(), [](const Run &run) { return run.run_type == Run::RT_Iteration; });
    for (const Run &run : runs) {
        const bool sample =
            aggregatesOnly ? run.aggregate_name == "median" : run.run_type == Run::RT_Iteration;
        if (!sample || run.error_occurred)
            continue;
        const std::string name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        const std::string unit = benchmark::GetTimeUnitString(run.time_unit);
        Add(name, run.GetAdjustedRealTime() * UnitSeconds(unit), unit);
        FFullNames.emplace(name, run.run_name.str());
        if (aggregatesOnly)
            FRepeating.insert(name);
    }
}

void TSamples::Forget()
{
    FSamples.clear();
    FRound = 0;
}

std::string TSamples::FullName(const std::string &name) const
{
    const auto it = FFullNames.find(name);
    return it == FFullNames.end() ? std::string() : it->second;
}

void TSamples::Add(const std::string &name, double seconds, const std::string &unit)
{
    if (FUnits.emplace(name, unit).second)
        FNames.push_back(name);
    FSamples[name].push_back({FRound, seconds});
}

double TSamples::Seconds(const std::string &name, int round) const
{
    const auto it = FSamples.find(name);
    if (it == FSamples.end())
        return std::nan("");
    std::vector<double> values;
    for (const TSample &sample : it->second)
        if (round < 0 || sample.Round == round)
            values.push_back(sample.Seconds);
    return Median(std::move(values));
}

std::map<std::string, std::vector<double>> RoundRatios(const TSamples &samples,
                                                       const TRatios &ratios)
{
    std::map<std::string, std::vector<double>> values;
    for (int r = 0; r < samples.Rounds(); ++r)
        for (const auto &[name, value] :
             RatioValues(ratios, [&](const std::string &name) { return samples.Seconds(name, r); }))
            values[name].push_back(value);
    return values;
}

// The middle half of a ratio's values round by round, and how far their median may lie from the
// one more rounds would give: the standard error of a median, from the spread of the values.
struct TSpread
{
    double Median, Low, High, Error;
};

TSpread SpreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t quarter = (values.size() - 1) / 4;
    TSpread spread{Median(values), values[quarter], values[values.size() - 1 - quarter], 0};
    // For values spread normally, 1.25 sigma / sqrt(n), with sigma = interquartile range / 1.35.
    spread.Error = 0.93 * (spread.High - spread.Low) / std::sqrt(double(values.size())) /
                   std::max(std::fabs(spread.Median), 1e-12);
    return spread;
}

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The benchmarks that share a ratio, each group in the order they first ran: a benchmark that
// two ratios read joins their groups into one. A benchmark no ratio reads is a group of its own.
std::vector<std::vector<std::string>> Groups(const TSamples &samples, const TRatios &ratios)
{
    std::map<std::string, int> groupOf;
    int groups = 0;
    std::vector<std::string> read;
    auto join = [&] {
        int into = groups;
        for (const std::string &name : read)
            if (groupOf.count(name))
                into = std::min(into, groupOf[name]);
        if (into == groups)
            ++groups;
        for (const std::string &name : read) {
            const auto it = groupOf.find(name);
            const int from = it == groupOf.end() ? into : it->second;
            for (auto &[other, group] : groupOf)
                if (group == from)
                    group = into;
            groupOf[name] = into;
        }
        read.clear();
    };
    ratios(
        [&](const std::string &name) {
            if (!samples.FullName(name).empty())
                read.push_back(name);
            return 1.0;
        },
        [&](const std::string &, double, double) { join(); });
    std::map<int, size_t> slot;
    std::vector<std::vector<std::string>> result;
    for (const std::string &name : samples.Names()) {
        if (samples.FullName(name).empty())
            continue;
        const auto it = groupOf.find(name);
        const int group = it == groupOf.end() ? groups++ : it->second;
        if (!slot.count(group)) {
            slot[group] = result.size();
            result.emplace_back();
        }
        result[slot[group]].push_back(name);
    }
    return result;
}

} // namespace

void RunRounds(TSamples &samples, const std::function<void(bool warmUp)> &endOfRound,
               const TRatios &ratios, const TRoundRules &rules)
{
    std::fprintf(stderr, "warm-up round: every benchmark once, not counted\n");
    const double warmStart = Now();
    benchmark::RunSpecifiedBenchmarks(&samples, benchmark::GetBenchmarkFilter());
    endOfRound(true);
    std::fprintf(stderr, "warm-up round: %.0f s\n", Now() - warmStart);
    const std::vector<std::vector<std::string>> groups = Groups(samples, ratios);
    samples.Forget();

    std::map<std::string, double> spent;
    for (int done = 1;; ++done) {
        const double roundStart = Now();
        for (const std::vector<std::string> &group : groups)
            for (int pass = 0; pass < rules.Samples; ++pass)
                for (size_t i = 0; i < group.size(); ++i) {
                    // Always in one order: a sample finds the allocator as the one before it
                    // left it, and a ratio of 100,000 buttons to 10,000 swung by half when
                    // every other round ran them the other way round.
                    const std::string &name = group[i];
                    if (pass > 0 && samples.Repeats(name))
                        continue;
                    const double start = Now();
                    benchmark::RunSpecifiedBenchmarks(&samples, "^" + samples.FullName(name) + "$");
                    spent[name] += Now() - start;
                }
        endOfRound(false);
        double largest = 0;
        std::string worst;
        for (const auto &[name, values] : RoundRatios(samples, ratios)) {
            // A time of its own follows the machine's load, which no number of rounds steadies.
            if (name.size() > 8 && name.compare(name.size() - 8, 8, "_seconds") == 0)
                continue;
            const double error = SpreadOf(values).Error;
            if (!(error <= largest)) {
                largest = error;
                worst = name;
            }
        }
        std::fprintf(stderr, "round %d (%.0f s): a ratio's median is within %.1f%% at worst (%s)\n",
                     done, Now() - roundStart, 100 * largest, worst.c_str());
        if ((done >= rules.MinRounds && largest < rules.Steady) || done >= rules.MaxRounds)
            break;
        samples.NextRound();
    }
    std::vector<std::pair<double, std::string>> costliest;
    for (const auto &[name, seconds] : spent)
        costliest.emplace_back(seconds, name);
    std::sort(costliest.rbegin(), costliest.rend());
    std::fprintf(stderr, "where the rounds' time went:\n");
    for (size_t i = 0; i < costliest.size() && i < 12; ++i)
        std::fprintf(stderr, "  %-28s %7.1f s\n", costliest[i].second.c_str(), costliest[i].first);
}

void PrintMedians(const TSamples &samples)
{
    for (const std::string &name : samples.Names()) {
        const std::string &unit = samples.Unit(name);
        std::printf("%-28s %11.3f %s\n", name.c_str(), samples.Seconds(name) / UnitSeconds(unit),
                    unit.c_str());
    }
}

void PrintRatios(const TSamples &samples, const TRatios &ratios)
{
    const std::map<std::string, std::vector<double>> rounds = RoundRatios(samples, ratios);
    ratios([&](const std::string &name) { return samples.Seconds(name); },
           [&](const std::string &name, double value, double goal) {
               const auto it = rounds.find(name);
               if (it == rounds.end()) {
                   // A figure measured once, after the rounds; NaN when not run at all.
                   if (!std::isnan(value))
                       std::printf("ratio %s: %.2f (goal <= %g) measured once%s\n", name.c_str(),
                                   value, goal, value <= goal ? "" : "  MISSED");
                   return;
               }
               const TSpread spread = SpreadOf(it->second);
               std::printf("ratio %s: %.2f (goal <= %g) rounds %zu, middle half %.2f..%.2f, "
                           "median within %.1f%%%s\n",
                           name.c_str(), spread.Median, goal, it->second.size(), spread.Low,
                           spread.High, 100 * spread.Error,
                           spread.Median <= goal ? "" : "  MISSED");
           });
}

void PrintRoundValues(const TSamples &samples, const TRatios &ratios)
{
    for (const auto &[name, values] : RoundRatios(samples, ratios)) {
        std::fprintf(stderr, "%s:", name.c_str());
        for (double value : values)
            std::fprintf(stderr, " %.2f", value);
        std::fprintf(stderr, "\n");
    }
}
