/*
 * Replaces the process's malloc, calloc, realloc, free and the aligned allocators, each forwarding
 * to its __libc_ counterpart. While PeakHeap has switched tracking on, every block allocated adds
 * its size to a running in-use total and every block freed subtracts it, with the highest total
 * kept as the peak. PeakHeap's constructor resets both totals before enabling tracking, and
 * Megabytes reads the peak.
 */
#include "bench/xml_heap.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// malloc and friends are interposed for the whole process, so the C libraries'
// allocations count as well. Accounting is on only while a peak is measured.

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}

namespace {

std::atomic<bool> g_track{false};
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};

void Count(void *p, bool add) {
  if (!p) return;
  // Counts the block's usable size, which can exceed the requested size.
  const long long n = static_cast<long long>(malloc_usable_size(p));
  if (!add) {
    g_inUse.fetch_sub(n, std::memory_order_relaxed);
    return;
  }
  const long long now = g_inUse.fetch_add(n, std::memory_order_relaxed) + n;
  if (now > g_peak.load(std::memory_order_relaxed)) g_peak.store(now, std::memory_order_relaxed);
}

bool Tracking() { return g_track.load(std::memory_order_relaxed); }

}  // namespace

extern "C" {
void *malloc(size_t n) {
  void *p = __libc_malloc(n);
  if (Tracking()) Count(p, true);
  return p;
}
void *calloc(size_t n, size_t size) {
  void *p = __libc_calloc(n, size);
  if (Tracking()) Count(p, true);
  return p;
}
void *realloc(void *old, size_t n) {
  if (Tracking()) Count(old, false);
  void *p = __libc_realloc(old, n);
  // A failed realloc with nonzero n leaves the old block live, so it is added back; n zero with
  // null result counts nothing.
  if (Tracking()) Count(p ? p : (n ? old : nullptr), true);
  return p;
}
void free(void *p) {
  if (Tracking()) Count(p, false);
  __libc_free(p);
}
void *memalign(size_t alignment, size_t n) {
  void *p = __libc_memalign(alignment, n);
  if (Tracking()) Count(p, true);
  return p;
}
// Routed through memalign so each block is counted once.
void *aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void **out, size_t alignment, size_t n) {
  void *p = memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
}

namespace benchxml {

PeakHeap::PeakHeap() {
  g_inUse = 0;
  g_peak = 0;
  g_track = true;
}
PeakHeap::~PeakHeap() { g_track = false; }
// For example, a peak of 3145728 bytes reports 3.0.
double PeakHeap::Megabytes() const { return static_cast<double>(g_peak.load()) / (1024.0 * 1024.0); }

}  // namespace benchxml
