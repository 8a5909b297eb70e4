// bench_xml's heap accounting: malloc and friends are interposed for the
// whole process (xml_heap.cpp), so the C libraries' allocations count as
// well. Accounting is on only while a peak is measured.
#pragma once

namespace benchxml {

// Measures the peak heap in use while it lives, from zero at its start.
class PeakHeap {
 public:
  PeakHeap();
  ~PeakHeap();
  PeakHeap(const PeakHeap &) = delete;
  PeakHeap &operator=(const PeakHeap &) = delete;
  double Megabytes() const;
};

}  // namespace benchxml
