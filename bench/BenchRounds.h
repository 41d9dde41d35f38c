#pragma once

// Benchmarks taken in rounds. A first round warms the caches, the allocator and the files the
// benchmarks write, and is dropped. In every round after it the benchmarks one ratio compares
// take their samples one right after the other, always in the order they were registered: a
// load that comes and goes on the machine falls alike on every side of the ratio. Each ratio
// gets one value a round from that round's samples; rounds go on until the median of those
// values holds still, and each ratio is printed with how far they spread.

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// Every sample of every benchmark, by name and round, in seconds.
class TSamples : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override;

    // A sample measured outside Google Benchmark, shown in `unit` ("us", "ms", ...).
    void Add(const std::string &name, double seconds, const std::string &unit);
    void NextRound() { ++FRound; }
    int Rounds() const { return FRound + 1; }
    // Drops every sample and starts again at the first round; the names stay known.
    void Forget();

    // The median of the samples of `name` in `round`, or in every round when it is -1; NaN
    // for a benchmark that never ran.
    double Seconds(const std::string &name, int round = -1) const;
    // The benchmarks in the order they first reported, with the unit each reports in.
    const std::vector<std::string> &Names() const { return FNames; }
    const std::string &Unit(const std::string &name) const { return FUnits.at(name); }
    // The name Google Benchmark runs `name` by (with its iterations and the like), or "" for a
    // sample added from outside.
    std::string FullName(const std::string &name) const;
    // A benchmark that takes repetitions of its own reports their median: one sample a round.
    bool Repeats(const std::string &name) const { return FRepeating.count(name) > 0; }

private:
    struct TSample
    {
        int Round;
        double Seconds;
    };
    std::map<std::string, std::vector<TSample>> FSamples;
    std::map<std::string, std::string> FUnits;
    std::map<std::string, std::string> FFullNames;
    std::set<std::string> FRepeating;
    std::vector<std::string> FNames;
    int FRound = 0;
};

using TSeconds = std::function<double(const std::string &name)>;
using TRatioSink = std::function<void(const std::string &name, double value, double goal)>;
// Works out every ratio from a benchmark's median time and hands each to the sink.
using TRatios = std::function<void(const TSeconds &seconds, const TRatioSink &ratio)>;

struct TRoundRules
{
    int MinRounds = 5;
    int MaxRounds = 20;
    // A ratio's median holds still when its standard error, from the spread of the values round
    // by round, is less than this part of it: two runs then agree within about three times it.
    double Steady = 0.05;
    // Samples of each benchmark in a round, taken in turn with the others of its ratios.
    int Samples = 1;
};

// Runs the benchmarks that Google Benchmark's filter selects in a warm-up round, then in rounds
// until, from rules.MinRounds on, every ratio's median holds still, or rules.MaxRounds have run;
// a figure named "..._seconds" is a time, not a ratio, and is left out of the rule. `endOfRound`
// runs after each round (`warmUp` true after the first) and may add samples of its own.
// Progress, and at the end where the time went, go to stderr.
void RunRounds(TSamples &samples, const std::function<void(bool warmUp)> &endOfRound,
               const TRatios &ratios, const TRoundRules &rules = {});
// The table of medians, one line a benchmark in the unit it reports.
void PrintMedians(const TSamples &samples);
// One line per ratio: the median of its values round by round, its goal, the middle half of
// those values and the median's standard error.
void PrintRatios(const TSamples &samples, const TRatios &ratios);
// Every ratio's value in every round, one line a ratio, to stderr.
void PrintRoundValues(const TSamples &samples, const TRatios &ratios);
