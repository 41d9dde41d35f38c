#pragma once

// Benchmarks taken in rounds. A first round warms the caches, the allocator and the files the
// benchmarks write, and is dropped. In every round after it the benchmarks one ratio compares
// take their samples one right after the other, always in the order they were registered: a
// load that comes and goes on the machine falls alike on every side of the ratio. Each ratio
// gets one value a round from the fastest sample of each of its benchmarks in that round; rounds
// go on until the median of those values holds still, and each ratio is printed with how far
// they spread.
//
// A full run takes each such group in a process of its own (RunGroupsApart): what one group
// leaves behind in a process (caches grown, memory held or scattered by the allocator, windows
// and objects kept) must not fall on another's samples, and it did, by up to a half.

#include <benchmark/benchmark.h>

#include <algorithm>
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
    // Samples added from now on go to `round`.
    void SetRound(int round) { FRound = round; }
    // The rounds that hold samples, or are being taken: one more than the last one's number.
    int Rounds() const { return std::max(FRound, FLastRound) + 1; }
    // Drops every sample and starts again at the first round; the names stay known.
    void Forget();

    // Every sample with its round, and the names Google Benchmark ran them by, as lines of text
    // that AddText reads back: how a process that took a group hands its samples over.
    std::string Text() const;
    // Adds the samples of `text`, in the rounds they were taken in; false for a line it cannot
    // read.
    bool AddText(const std::string &text);

    // The fastest sample of `name` in `round` (a neighbour's load only ever slows a sample, and
    // slowed the two sides of a ratio unequally), or the median of those over every round when
    // `round` is -1; NaN for a benchmark that never ran.
    double Seconds(const std::string &name, int round = -1) const;
    // The fastest sample of `name` in every round: what it costs when nothing else slows it.
    double Fastest(const std::string &name) const;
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
    int FLastRound = 0;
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
    double Steady = 0.03;
    // Samples of each benchmark in a round, taken in turn with the others of its ratios, one of
    // each a pass: the machine's speed changes within seconds, by up to twice, and samples taken
    // close together see it alike. A group whose benchmarks all take as many iterations as fill
    // a short time gets TimedPasses, one with fixed numbers of iterations Samples.
    int Samples = 3;
    int TimedPasses = 6;
};

// Runs the benchmarks that Google Benchmark's filter selects in a warm-up round, then in rounds
// until, from rules.MinRounds on, every ratio's median holds still, or rules.MaxRounds have run;
// a figure named "..._seconds" is a time, not a ratio, and is left out of the rule. `endOfPass`
// runs after the warm-up round and after each pass of every group, so that each pass may start
// from the same state whatever the number of passes.
// Progress, and at the end where the time went, go to stderr.
void RunRounds(TSamples &samples, const std::function<void()> &endOfPass, const TRatios &ratios,
               const TRoundRules &rules = {});
// The largest standard error of a ratio's median, as a part of it, over the ratios that have
// values round by round (leaving out "..._seconds" figures); `worst` gets its name.
double WorstError(const TSamples &samples, const TRatios &ratios, std::string *worst = nullptr);
// The benchmarks of `names` that share a ratio, each group in the order of `names`: a benchmark
// that two ratios read joins their groups into one. Those no ratio reads make one group, last.
std::vector<std::vector<std::string>> RatioGroups(const std::vector<std::string> &names,
                                                  const TRatios &ratios);
// The name a benchmark's samples go by, from the name Google Benchmark lists it under: its
// options ("iterations:3", "repeats:1", "manual_time" and the like) left off.
std::string ShortName(const std::string &fullName);
// A filter that Google Benchmark's --benchmark_filter takes for exactly these benchmarks.
std::string ExactFilter(const std::vector<std::string> &fullNames);

// Runs the benchmarks of `fullNames` (as Google Benchmark lists them) a ratio's group at a time,
// each group by `runGroup`, which takes a filter for the group's benchmarks, runs RunRounds over
// them in a new process and returns its samples as TSamples::Text() writes them (it stops the
// program when the process fails). Each group's rounds count from the first.
void RunGroupsApart(TSamples &samples, const TRatios &ratios,
                    const std::vector<std::string> &fullNames,
                    const std::function<std::string(const std::string &filter)> &runGroup);
// The table of times, one line a benchmark in the unit it reports: its fastest sample, and the
// median of its fastest samples round by round.
void PrintMedians(const TSamples &samples);
// One line per ratio: the median of its values round by round, its goal, the middle half of
// those values and the median's standard error, then the ratio of its benchmarks' fastest
// samples (the machine's other work only ever slows a sample, and slowed one side of a ratio
// more than the other; but the difference of two fastest samples taken apart is no fastest
// difference).
void PrintRatios(const TSamples &samples, const TRatios &ratios);
// Every ratio's value in every round, one line a ratio, to stderr.
void PrintRoundValues(const TSamples &samples, const TRatios &ratios);
// Every benchmark's median in every round, one line a benchmark in its unit, to stderr.
void PrintRoundSeconds(const TSamples &samples);
