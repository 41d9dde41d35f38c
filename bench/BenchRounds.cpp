/*
 * Collects benchmark times round by round and judges from them how steady the ratios between
 * benchmarks are. TSamples is handed to the benchmark library as its reporter and files each time
 * under a short name and the current round. RunRounds makes a warm-up round to learn the names,
 * groups benchmarks that share a ratio, then repeats rounds until the worst ratio is steady enough
 * or the limit is reached. RunGroupsApart instead gets each group's samples as text from a
 * callback and merges them. The Print functions read the gathered samples afterwards.
 */
#include "BenchRounds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Sorts its own copy, so the caller's order survives. An even count averages the two middle
// values: 1, 2, 4, 10 gives 3. No values give NaN, which RatioValues later drops.
double Median(std::vector<double> values)
{
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Any unit other than ns, us and ms counts as seconds.
double UnitSeconds(const std::string &unit)
{
    return unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : unit == "ms" ? 1e-3 : 1;
}

// Runs the ratio callback with the given lookup and keeps what it reports, ignoring the goals. A
// NaN, as when a benchmark has no sample in that round, leaves the ratio out of the map rather
// than spoiling a later median.
std::map<std::string, double> RatioValues(const TRatios &ratios, const TSeconds &seconds)
{
    std::map<std::string, double> values;
    ratios(seconds, [&](const std::string &name, double value, double) {
        if (!std::isnan(value))
            values[name] = value;
    });
    return values;
}

// The steady clock has no meaningful zero, so only differences between two calls are of use.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void TSamples::ReportRuns(const std::vector<Run> &runs)
{

    // A benchmark that reports only its aggregates gives its median as the round's sample.
    const bool aggregatesOnly = std::none_of(
        runs.begin(), runs.end(), [](const Run &run) { return run.run_type == Run::RT_Iteration; });
    for (const Run &run : runs) {
        // When single iterations are reported, aggregates are passed over, so a median is not
        // counted as one more sample beside the runs it came from.
        const bool sample =
            aggregatesOnly ? run.aggregate_name == "median" : run.run_type == Run::RT_Iteration;
        if (!sample || run.error_occurred)
            continue;
        // The short key holds only function and arguments, such as Draw/1000. The run's whole name
        // goes to FFullNames, because RunRounds needs it to select the same benchmark again.
        const std::string name =
            run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
        const std::string unit = benchmark::GetTimeUnitString(run.time_unit);
        // The adjusted time is in the run's own unit, so 250 with unit us is stored as 0.00025
        // seconds. The unit is kept for printing only.
        Add(name, run.GetAdjustedRealTime() * UnitSeconds(unit), unit);
        FFullNames.emplace(name, run.run_name.str());
        if (aggregatesOnly)
            FRepeating.insert(name);
    }
}

// Drops times and round numbers but keeps names, units, full names and the set of repeating
// benchmarks. RunRounds depends on that: it forgets the warm-up yet still looks up what the
// warm-up learned.
void TSamples::Forget()
{
    FSamples.clear();
    FRound = 0;
    FLastRound = 0;
}

// Writes the tab-separated form that AddText reads. Each name line comes before its samples, since
// AddText refuses a sample whose name it has not met.
std::string TSamples::Text() const
{
    std::ostringstream text;
    // Seventeen significant digits bring a double back unchanged when it is read again.
    text.precision(17);
    for (const std::string &name : FNames) {
        text << "name\t" << name << '\t' << FUnits.at(name) << '\t' << Repeats(name) << '\t'
             << FullName(name) << '\n';
        const auto it = FSamples.find(name);
        if (it != FSamples.end())
            for (const TSample &sample : it->second)
                text << "sample\t" << name << '\t' << sample.Round << '\t' << sample.Seconds
                     << '\n';
    }
    return text.str();
}

// Merges samples written by Text into those already held. It stops with false at the first line it
// cannot read, and the lines before that one stay added.
bool TSamples::AddText(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        // An empty full name at the end of a line yields no field, because getline reports nothing
        // after the last tab. A name line may therefore have four fields or five.
        if (fields.size() >= 4 && fields[0] == "name") {
            if (FUnits.emplace(fields[1], fields[2]).second)
                FNames.push_back(fields[1]);
            if (fields[3] == "1")
                FRepeating.insert(fields[1]);
            if (fields.size() == 5 && !fields[4].empty())
                FFullNames.emplace(fields[1], fields[4]);
        } else if (fields.size() == 4 && fields[0] == "sample" && FUnits.count(fields[1])) {
            char *end = nullptr;
            const long round = std::strtol(fields[2].c_str(), &end, 10);
            if (*end || round < 0)
                return false;
            const double seconds = std::strtod(fields[3].c_str(), &end);
            if (*end)
                return false;
            // The sample keeps the round number it was written with, so benchmarks from one
            // process still pair up round by round.
            FSamples[fields[1]].push_back({int(round), seconds});
            FLastRound = std::max(FLastRound, int(round));
        } else {
            return false;
        }
    }
    return true;
}

std::string TSamples::FullName(const std::string &name) const
{
    const auto it = FFullNames.find(name);
    return it == FFullNames.end() ? std::string() : it->second;
}

// The first unit seen for a name stays, and FNames keeps the order in which names first appeared.
// Seconds must already be converted.
void TSamples::Add(const std::string &name, double seconds, const std::string &unit)
{
    if (FUnits.emplace(name, unit).second)
        FNames.push_back(name);
    FSamples[name].push_back({FRound, seconds});
    FLastRound = std::max(FLastRound, FRound);
}

// Takes the fastest sample of each round, then the median of those; a negative round means all
// rounds. With 3 and 2 in round 0, 5 in round 1 and 4 in round 2, the median of 2, 5 and 4 is 4.
// An unknown name or a round without samples gives NaN.
double TSamples::Seconds(const std::string &name, int round) const
{
    const auto it = FSamples.find(name);
    if (it == FSamples.end())
        return std::nan("");
    std::map<int, double> fastest;
    for (const TSample &sample : it->second)
        if (round < 0 || sample.Round == round) {
            // emplace leaves an existing entry alone, so a false second value means this round
            // already has a time to compare with.
            const auto [at, first] = fastest.emplace(sample.Round, sample.Seconds);
            if (!first)
                at->second = std::min(at->second, sample.Seconds);
        }
    std::vector<double> values;
    for (const auto &[r, seconds] : fastest)
        values.push_back(seconds);
    return Median(std::move(values));
}

double TSamples::Fastest(const std::string &name) const
{
    const auto it = FSamples.find(name);
    if (it == FSamples.end() || it->second.empty())
        return std::nan("");
    double fastest = it->second.front().Seconds;
    for (const TSample &sample : it->second)
        fastest = std::min(fastest, sample.Seconds);
    return fastest;
}

// Each ratio is formed from times of one and the same round, so a load that slows a whole round
// largely cancels out. Rounds without a value are skipped: lists may differ in length, and a
// position is not a round number. A ratio that is present has at least one value, as SpreadOf
// needs.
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
    // Low and High are on the ratio's own scale, while Error is a fraction of the median: 0.02
    // means two percent.
    double Median, Low, High, Error;
};

// The values must not be empty, or size() - 1 wraps around. Eight values give quarter = 7 / 4 = 1,
// so Low is the second smallest and High the second largest. A single value gives an Error of 0,
// which says nothing about steadiness. With 16 values, a median of 2 and a middle half 0.2 wide,
// Error is 0.93 * 0.2 / 4 / 2, about 0.023.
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

// The benchmarks that share a ratio, each group in the order they first ran: a benchmark that
// two ratios read joins their groups into one.
std::vector<std::vector<std::string>> Groups(const TSamples &samples, const TRatios &ratios)
{
    std::vector<std::string> names;
    // A benchmark without a full name cannot be selected by filter, so it is left out of the
    // groups.
    for (const std::string &name : samples.Names())
        if (!samples.FullName(name).empty())
            names.push_back(name);
    return RatioGroups(names, ratios);
}

} // namespace

// Finds out which benchmarks belong together by running the ratio callback without measurements
// and noting the names it looks up before each report. This relies on a ratio reading its
// benchmarks after the previous ratio was reported and before its own report.
std::vector<std::vector<std::string>> RatioGroups(const std::vector<std::string> &names,
                                                  const TRatios &ratios)
{
    const std::set<std::string> known(names.begin(), names.end());
    std::map<std::string, int> groupOf;
    int groups = 0;
    std::vector<std::string> read;
    // Gives all names just read the lowest group number among them, or a new number if none has
    // one. With A, B in group 0 and C, D in group 1, a ratio of B to C moves C, and D along with
    // it, into group 0.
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
            // Names outside the given list are ignored, so a ratio that reads a benchmark not
            // selected still groups the others.
            if (known.count(name))
                read.push_back(name);
            return 1.0;
        },
        [&](const std::string &, double, double) { join(); });
    // Merging leaves gaps in the group numbers, so groups are numbered afresh here, in the order
    // their first member appears in names.
    std::map<int, size_t> slot;
    std::vector<std::vector<std::string>> result;
    for (const std::string &name : names) {
        const auto it = groupOf.find(name);
        if (it == groupOf.end())
            continue;
        if (!slot.count(it->second)) {
            slot[it->second] = result.size();
            result.emplace_back();
        }
        result[slot[it->second]].push_back(name);
    }
    // Benchmarks that no ratio reads form one last group, so they still get run.
    std::vector<std::string> rest;
    for (const std::string &name : names)
        if (!groupOf.count(name))
            rest.push_back(name);
    if (!rest.empty())
        result.push_back(std::move(rest));
    return result;
}

// Drops the parts that describe how a benchmark is run, so that Draw/1000/iterations:5/manual_time
// becomes Draw/1000, the form ReportRuns uses as its key.
std::string ShortName(const std::string &fullName)
{
    std::string name;
    std::istringstream parts(fullName);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.find(':') != std::string::npos || part == "manual_time" || part == "real_time" ||
            part == "process_time")
            continue;
        name += (name.empty() ? "" : "/") + part;
    }
    return name;
}

// Builds a regular expression that matches exactly these names. A/1 and B+ give ^(A/1|B\+)$; the
// anchors keep A/1 from also selecting A/10, and escaping makes special characters count
// literally.
std::string ExactFilter(const std::vector<std::string> &fullNames)
{
    std::string filter = "^(";
    for (size_t i = 0; i < fullNames.size(); ++i) {
        if (i)
            filter += '|';
        for (char c : fullNames[i]) {
            if (std::strchr(".[]{}()*+?^$|\\", c))
                filter += '\\';
            filter += c;
        }
    }
    return filter + ")$";
}

// Calls runGroup once per ratio group with a filter for its members, and expects back text in the
// format of TSamples::Text. Since a ratio's benchmarks share a group, they are measured in the
// same call. Unreadable text ends the program with status 1.
void RunGroupsApart(TSamples &samples, const TRatios &ratios,
                    const std::vector<std::string> &fullNames,
                    const std::function<std::string(const std::string &filter)> &runGroup)
{
    std::map<std::string, std::string> fullOf;
    std::vector<std::string> names;
    for (const std::string &full : fullNames) {
        names.push_back(ShortName(full));
        fullOf[names.back()] = full;
    }
    const std::vector<std::vector<std::string>> groups = RatioGroups(names, ratios);
    std::vector<std::pair<double, std::string>> spent;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::string> full;
        std::string label;
        for (const std::string &name : groups[g]) {
            full.push_back(fullOf[name]);
            label += (label.empty() ? "" : " ") + name;
        }
        std::fprintf(stderr, "group %zu of %zu, a process of its own: %s\n", g + 1, groups.size(),
                     label.c_str());
        const double start = Now();
        if (!samples.AddText(runGroup(ExactFilter(full)))) {
            std::fprintf(stderr, "ovolan-bench: the samples of group %zu came back unreadable\n",
                         g + 1);
            std::exit(1);
        }
        spent.emplace_back(Now() - start, label);
    }
    // Sorting through reverse iterators puts the largest time first.
    std::sort(spent.rbegin(), spent.rend());
    std::fprintf(stderr, "where the groups' time went:\n");
    for (size_t i = 0; i < spent.size() && i < 12; ++i)
        std::fprintf(stderr, "  %7.1f s  %s\n", spent[i].first, spent[i].second.c_str());
}

// Returns the largest relative error among the ratios, or 0 with worst untouched when there is
// none to judge. worst may be null.
double WorstError(const TSamples &samples, const TRatios &ratios, std::string *worst)
{
    double largest = 0;
    for (const auto &[name, values] : RoundRatios(samples, ratios)) {
        // A time of its own follows the machine's load, which no number of rounds steadies.
        if (name.size() > 8 && name.compare(name.size() - 8, 8, "_seconds") == 0)
            continue;
        const double error = SpreadOf(values).Error;
        if (!(error <= largest)) {
            largest = error;
            if (worst)
                *worst = name;
        }
    }
    return largest;
}

// endOfPass is called after the warm-up and after every pass over a group, not after each
// benchmark. Samples of all passes in a round share its number, so Seconds later picks the fastest
// of them.
void RunRounds(TSamples &samples, const std::function<void()> &endOfPass, const TRatios &ratios,
               const TRoundRules &rules)
{
    std::fprintf(stderr, "warm-up round: every benchmark once, not counted\n");
    const double warmStart = Now();
    // Besides warming up, this run fills in names, full names and the repeating set, on which the
    // grouping and the pass counts below depend.
    benchmark::RunSpecifiedBenchmarks(&samples, benchmark::GetBenchmarkFilter());
    endOfPass();
    std::fprintf(stderr, "warm-up round: %.0f s\n", Now() - warmStart);
    const std::vector<std::vector<std::string>> groups = Groups(samples, ratios);
    std::vector<int> passes;
    for (const std::vector<std::string> &group : groups) {
        // A fixed iteration count shows up in the full name. One such benchmark holds its whole
        // group to rules.Samples passes; other groups get the larger of the two settings, so
        // TimedPasses 3 and Samples 1 give 3 passes.
        const bool timed = std::none_of(group.begin(), group.end(), [&](const std::string &name) {
            return samples.FullName(name).find("/iterations:") != std::string::npos;
        });
        passes.push_back(timed ? std::max(rules.TimedPasses, rules.Samples) : rules.Samples);
        std::fprintf(stderr, "%s...: %d pass%s a round\n", group.front().c_str(), passes.back(),
                     passes.back() == 1 ? "" : "es");
    }
    // The warm-up times must go before round 0 is measured, or they would count as its samples.
    samples.Forget();

    std::map<std::string, double> spent;
    for (int done = 1;; ++done) {
        const double roundStart = Now();
        for (size_t g = 0; g < groups.size(); ++g)
            for (int pass = 0; pass < passes[g]; ++pass) {
                for (size_t i = 0; i < groups[g].size(); ++i) {
                    // Always in one order: a sample finds the allocator as the one before it
                    // left it, and a ratio of 100,000 buttons to 10,000 swung by half when
                    // every other round ran them the other way round.
                    const std::string &name = groups[g][i];
                    // A benchmark that reports only aggregates already hands over a median of its
                    // own repetitions, so one pass a round is enough for it.
                    if (pass > 0 && samples.Repeats(name))
                        continue;
                    const double start = Now();
                    // The anchors keep a name ending in /100 from also running one ending in
                    // /1000.
                    benchmark::RunSpecifiedBenchmarks(&samples, "^" + samples.FullName(name) + "$");
                    spent[name] += Now() - start;
                }
                endOfPass();
            }
        std::string worst;
        const double largest = WorstError(samples, ratios, &worst);
        std::fprintf(stderr, "round %d (%.0f s): a ratio's median is within %.1f%% at worst (%s)\n",
                     done, Now() - roundStart, 100 * largest, worst.c_str());
        // MinRounds guards against stopping too early, since after one round every spread is zero
        // and would look steady. MaxRounds ends the loop however unsteady the ratios still are.
        if ((done >= rules.MinRounds && largest < rules.Steady) || done >= rules.MaxRounds)
            break;
        // Reached only when another round follows, so the round number does not move on after the
        // last one.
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

// Prints the fastest sample and then the median over rounds, both turned back from seconds into
// the benchmark's own unit.
void PrintMedians(const TSamples &samples)
{
    for (const std::string &name : samples.Names()) {
        const std::string &unit = samples.Unit(name);
        std::printf("%-28s %11.3f %11.3f %s\n", name.c_str(),
                    samples.Fastest(name) / UnitSeconds(unit),
                    samples.Seconds(name) / UnitSeconds(unit), unit.c_str());
    }
}

// Runs the ratio callback on the fastest samples, while the rounds supply the median and its
// spread. For a ratio with round values the median decides whether the goal is missed; the figure
// from the fastest samples is only shown beside it.
void PrintRatios(const TSamples &samples, const TRatios &ratios)
{
    const std::map<std::string, std::vector<double>> rounds = RoundRatios(samples, ratios);
    ratios([&](const std::string &name) { return samples.Fastest(name); },
           [&](const std::string &name, double fastest, double goal) {
               const auto it = rounds.find(name);
               if (it == rounds.end()) {
                   // A figure measured once, after the rounds; NaN when not run at all.
                   if (!std::isnan(fastest))
                       std::printf("ratio %s: %.3g (goal <= %g) measured once%s\n", name.c_str(),
                                   fastest, goal, fastest <= goal ? "" : "  MISSED");
                   return;
               }
               const TSpread spread = SpreadOf(it->second);
               std::printf("ratio %s: %.3g (goal <= %g) rounds %zu, middle half %.3g..%.3g, "
                           "median within %.1f%%; from the fastest samples %.3g%s\n",
                           name.c_str(), spread.Median, goal, it->second.size(), spread.Low,
                           spread.High, 100 * spread.Error, fastest,
                           spread.Median <= goal ? "" : "  MISSED");
           });
}

// Rounds in which a ratio had no value are absent, so the columns of two ratios need not line up.
void PrintRoundValues(const TSamples &samples, const TRatios &ratios)
{
    for (const auto &[name, values] : RoundRatios(samples, ratios)) {
        std::fprintf(stderr, "%s:", name.c_str());
        for (double value : values)
            std::fprintf(stderr, " %.3g", value);
        std::fprintf(stderr, "\n");
    }
}

// Here a round without a sample prints as NaN, so the position in the row does match the round
// number.
void PrintRoundSeconds(const TSamples &samples)
{
    for (const std::string &name : samples.Names()) {
        const double unit = UnitSeconds(samples.Unit(name));
        std::fprintf(stderr, "%s (%s):", name.c_str(), samples.Unit(name).c_str());
        for (int r = 0; r < samples.Rounds(); ++r)
            std::fprintf(stderr, " %.4g", samples.Seconds(name, r) / unit);
        std::fprintf(stderr, "\n");
    }
}
