// Filling the run's kind of name list, with names that come in random
// order (each insertion moves part of the slots) and in the list's own
// order (each insertion appends).
#include "bench/sample_text.h"
#include "containers/pointer_array.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

enum class Order { Random, Sorted };

void InsertNames(benchmark::State& state, Order order) {
    std::vector<std::string> names = SampleText(2).Names(static_cast<std::size_t>(state.range(0)));
    if (order == Order::Sorted) {
        NameList byName(0, 0, 0, 0);
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return byName.Compare(const_cast<char*>(a.c_str()), const_cast<char*>(b.c_str())) < 0;
        });
    }
    for (auto _ : state) {
        NameList list(kFileNamesCapacity, kFileNamesGrowth, 0, 1);
        for (std::string& name : names)
            list.Add(name.data());
        benchmark::DoNotOptimize(list.count);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(InsertNames, random, Order::Random)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InsertNames, sorted, Order::Sorted)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

} // namespace
