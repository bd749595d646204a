// links: foundation
// Memory pool: small blocks first fit from the low end, large from the high end (found through the
// free-block index), frees merging through the boundary tags; against the run-time heap.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "foundation/ChunkStream.h"
#include "foundation/MemoryPool.h"
#include "foundation/String.h"

namespace {

// A mix of sizes freed in a scattered order, as documents and caches do.
template <class Alloc, class Free>
void Churn(benchmark::State& state, Alloc alloc, Free release) {
  std::vector<void*> live(4096, nullptr);
  uint32_t seed = 12345;
  for (auto _ : state) {
    for (int i = 0; i < 4096; ++i) {
      seed = seed * 1103515245u + 12345u;
      const size_t slot = (seed >> 8) % live.size();
      if (live[slot]) {
        release(live[slot]);
        live[slot] = nullptr;
      } else {
        const size_t n = (seed >> 20) % 8 == 0 ? 8192 + (seed % 65536) : 8 + (seed >> 12) % 256;
        live[slot] = alloc(n);
      }
    }
  }
  for (void* p : live)
    if (p) release(p);
  state.SetItemsProcessed(int64_t(state.iterations()) * 4096);
}

void BM_PoolChurn(benchmark::State& state) {
  MemoryPool pool(256 << 20);
  Churn(state, [&](size_t n) { return pool.Allocate(n); }, [&](void* p) { pool.Free(p); });
}
BENCHMARK(BM_PoolChurn);

// A request that fits none of n small holes low in the pool (the fragmentation many objects leave):
// its time should not grow with n.
void BM_PoolPastHoles(benchmark::State& state) {
  MemoryPool pool(256 << 20);
  const int holes = int(state.range(0));
  std::vector<void*> held;
  for (int i = 0; i < 2 * holes; ++i) held.push_back(pool.Allocate(48));
  for (int i = 0; i < 2 * holes; i += 2) pool.Free(held[size_t(i)]);
  for (auto _ : state) {
    void* p = pool.Allocate(200);
    benchmark::DoNotOptimize(p);
    pool.Free(p);
  }
  state.SetComplexityN(holes);
  for (int i = 1; i < 2 * holes; i += 2) pool.Free(held[size_t(i)]);
}
BENCHMARK(BM_PoolPastHoles)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

void BM_HeapChurn(benchmark::State& state) {
  Churn(state, [](size_t n) { return std::calloc(n, 1); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_HeapChurn);

void BM_StringCopyOnWrite(benchmark::State& state) {
  const String base("a reasonably long file name for a photo.jpg");
  for (auto _ : state) {
    String copy(base);
    copy += String("x");
    benchmark::DoNotOptimize(copy.CStr());
  }
}
BENCHMARK(BM_StringCopyOnWrite);

}  // namespace

BENCHMARK_MAIN();
