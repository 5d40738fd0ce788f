// The shared main of every benchmark program. Benchmarks are named
// <operation>/<depth>/<size>/<who>, who being "ours" or a peer, and report pixels
// (SetItemsProcessed) or bytes (SetBytesProcessed). Unless the command line says otherwise,
// every benchmark runs 10 times in random interleaving, so that a noisy moment of a shared
// machine hits all contenders alike; the summary then compares medians:
//   <operation> <depth> <size> ours=<rate> <peer>=<rate> ratio=<ours/peer>
// with rates in millions per second (MP/s for pixels, MB/s for bytes), or, for benchmarks
// that count operations in a rate counter named "per_second", in operations per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <string>
#include <vector>

namespace {

struct Key {
  std::string operation, depth, size;
  bool operator<(const Key& o) const {
    return std::tie(operation, depth, size) < std::tie(o.operation, o.depth, o.size);
  }
};

struct Samples {
  std::vector<double> rates;
  bool pixels = true;
  bool raw = false;  // a "per_second" counter: operations per second, not millions
};

// Passes every report to the console and keeps the rate of every repetition.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  explicit CollectingReporter(OutputOptions options) : ConsoleReporter(options) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      std::vector<std::string> parts;
      size_t start = 0;
      for (size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1)
        parts.push_back(name.substr(start, slash - start));
      parts.push_back(name.substr(start));
      if (parts.size() != 4) continue;
      Samples& s = groups_[Key{parts[0], parts[1], parts[2]}][parts[3]];
      auto items = run.counters.find("items_per_second");
      auto bytes = run.counters.find("bytes_per_second");
      auto count = run.counters.find("per_second");
      if (count != run.counters.end()) {
        s.rates.push_back(count->second.value);
        s.raw = true;
      } else if (items != run.counters.end()) {
        s.rates.push_back(items->second.value / 1e6);
      } else if (bytes != run.counters.end()) {
        s.rates.push_back(bytes->second.value / 1e6);
        s.pixels = false;
      }
    }
  }

  void PrintSummary() const {
    std::printf("\nmedians, MP/s for pixels or MB/s for bytes:\n");
    for (const auto& [key, contenders] : groups_) {
      auto ours = contenders.find("ours");
      if (ours == contenders.end() || ours->second.rates.empty()) continue;
      const double mine = Median(ours->second.rates);
      for (const auto& [who, samples] : contenders) {
        if (who == "ours" || samples.rates.empty()) continue;
        const double theirs = Median(samples.rates);
        // Counted rates (operations per second) print whole; the others in millions.
        const char* format = ours->second.raw ? "%s %s %s ours=%.0f %s=%.0f ratio=%.2f\n"
                                              : "%s %s %s ours=%.1f %s=%.1f ratio=%.2f\n";
        std::printf(format, key.operation.c_str(), key.depth.c_str(), key.size.c_str(), mine, who.c_str(), theirs,
                    theirs > 0 ? mine / theirs : 0.0);
      }
    }
    std::fflush(stdout);
  }

 private:
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<Key, std::map<std::string, Samples>> groups_;
};

bool HasFlag(int argc, char** argv, const char* flag) {
  const size_t n = std::strlen(flag);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], flag, n) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=10";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  if (!HasFlag(argc, argv, "--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!HasFlag(argc, argv, "--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // Colour codes only on a terminal, so that saved output stays readable.
  CollectingReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                                    : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
