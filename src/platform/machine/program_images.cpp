/*
 * Takes an ended child's records off the list of programs, and numbers the slots by which record
 * types are found.
 */
#include "platform/machine/program_images.h"

#include <atomic>
#include <utility>

namespace platform {

std::vector<std::unique_ptr<ProgramRecord>> ProgramImages::EndChild() {
  std::vector<std::unique_ptr<ProgramRecord>> child = std::move(images_.back().records);
  images_.pop_back();
  return child;
}

size_t ProgramImages::NewRecordSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

}  // namespace platform
