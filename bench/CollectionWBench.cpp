// CollectionW at the size of large form registries and master lists.

#include <CollectionW.h>

#include <benchmark/benchmark.h>

#include <QString>

#include <vector>

namespace {

constexpr int ItemCount = 100000;

std::vector<QString> makeKeys()
{
    std::vector<QString> keys;
    keys.reserve(ItemCount);
    for (int i = 0; i < ItemCount; ++i)
        keys.push_back(QStringLiteral("Item") + QString::number(i));
    return keys;
}

const std::vector<QString>& keys()
{
    static const std::vector<QString> all = makeKeys();
    return all;
}

void fill(kv::CollectionW& collection)
{
    for (int i = 0; i < ItemCount; ++i)
        collection.Add(kv::Variant(std::int32_t(i)), keys()[std::size_t(i)]);
}

void BM_Add(benchmark::State& state)
{
    for (auto _ : state) {
        kv::CollectionW collection;
        fill(collection);
        benchmark::DoNotOptimize(collection.Count());
    }
    state.SetItemsProcessed(state.iterations() * ItemCount);
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);

/// Every key once, in an order unrelated to the collection's, each made in that order so
/// that the caller's side of a lookup (its own key) reads memory in sequence: what is
/// measured is the collection's part, whose items are visited at random.
std::vector<QString> keysInLookupOrder()
{
    std::vector<int> numbers(ItemCount);
    for (int i = 0; i < ItemCount; ++i)
        numbers[std::size_t(i)] = int((std::int64_t(i) * 7919) % ItemCount);
    std::vector<QString> lookups;
    lookups.reserve(ItemCount);
    for (int n : numbers)
        lookups.push_back(QStringLiteral("Item") + QString::number(n));
    return lookups;
}

void BM_ItemByKey(benchmark::State& state)
{
    kv::CollectionW collection;
    fill(collection);
    const std::vector<QString> lookups = keysInLookupOrder();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(collection.Item(lookups[i]));
        i = i + 1 < lookups.size() ? i + 1 : 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemByKey);

void BM_ItemByPosition(benchmark::State& state)
{
    kv::CollectionW collection;
    fill(collection);
    std::int32_t position = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(collection.Item(position));
        position = position % ItemCount + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemByPosition);

void BM_RemoveFromMiddle(benchmark::State& state)
{
    kv::CollectionW collection;
    fill(collection);
    std::size_t next = ItemCount / 2;
    for (auto _ : state) {
        collection.Remove(keys()[next]);
        state.PauseTiming();
        collection.Add(kv::Variant(std::int32_t(0)), keys()[next]);
        next = next + 1 < ItemCount ? next + 1 : ItemCount / 2;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RemoveFromMiddle);

} // namespace

BENCHMARK_MAIN();
