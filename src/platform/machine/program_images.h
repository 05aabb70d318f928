#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

// A record of the running program's own: the state of a library linked into it. Each DOS program
// had its own copy of its libraries in memory, so each program on the machine has its own records.
struct ProgramRecord {
  virtual ~ProgramRecord() = default;
};

// The programs on a machine, the one the host started and the children it runs (DOS 4B00h), each
// with its records. The running program is the last.
class ProgramImages {
 public:
  // The running program's record of type T, made at first use.
  template <typename T>
  T& Record() {
    // Each record type has a slot of its own, the same on every machine.
    static const size_t slot = NewRecordSlot();
    std::vector<std::unique_ptr<ProgramRecord>>& records = images_.back().records;
    if (slot >= records.size()) records.resize(slot + 1);
    std::unique_ptr<ProgramRecord>& record = records[slot];
    if (!record) record = std::make_unique<T>();
    return static_cast<T&>(*record);
  }
  // 0 for the program the host started, 1 while a child of it runs, ...
  int Depth() const { return static_cast<int>(images_.size()) - 1; }
  // A child program starts with records of its own.
  void StartChild() { images_.emplace_back(); }
  // The running child has ended (Depth() > 0): the parent's records come back. The child's are
  // handed back, to go once nothing points at them.
  std::vector<std::unique_ptr<ProgramRecord>> EndChild();
  // The running program has ended: its records go.
  void ClearRecords() { images_.back().records.clear(); }

 private:
  static size_t NewRecordSlot();
  struct Image {
    std::vector<std::unique_ptr<ProgramRecord>> records;  // by Record's slot
  };
  std::vector<Image> images_ = std::vector<Image>(1);
};

}  // namespace platform
