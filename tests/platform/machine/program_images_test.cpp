#include "platform/machine/program_images.h"

#include <gtest/gtest.h>


#include "platform/machine/machine.h"

namespace platform {
namespace {

struct Counter : ProgramRecord {
  int value = 0;
};

struct Tally : ProgramRecord {
  int value = 7;
};

CurrentRecord<Tally> g_tally;

TEST(ProgramImages, AChildProgramHasRecordsAndMemoryOfItsOwn) {
  ScopedMachine m;
  m->programs().Record<Counter>().value = 3;
  g_tally->value = 9;
  auto parents = m->Allocate(0x100);
  const uint32_t free_before = m->arena().LargestFreeBytes();

  m->StartChildProgram();
  EXPECT_EQ(m->programs().Depth(), 1);
  EXPECT_EQ(m->programs().Record<Counter>().value, 0);
  EXPECT_EQ(g_tally->value, 7);
  m->programs().Record<Counter>().value = 5;
  g_tally->value = 11;
  EXPECT_TRUE(m->Allocate(0x4000));
  m->EndChildProgram();

  EXPECT_EQ(m->programs().Depth(), 0);
  EXPECT_EQ(m->programs().Record<Counter>().value, 3);
  EXPECT_EQ(g_tally->value, 9);
  EXPECT_EQ(m->arena().LargestFreeBytes(), free_before);  // the child's block went with it
  EXPECT_TRUE(m->Free(*parents));                          // the parent's stayed
  m->EndChildProgram();                                    // no child: nothing happens
  EXPECT_EQ(m->programs().Depth(), 0);
}

// The pointer a library reads its record through is the current machine's running program's,
// whichever machine that is: none's state is seen by another, nor outlives its program.
TEST(ProgramImages, ARecordPointerFollowsTheCurrentMachineAndItsProgram) {
  EXPECT_EQ(g_tally.get(), nullptr);  // no machine
  {
    ScopedMachine first;
    EXPECT_EQ(g_tally.get(), &first->programs().Record<Tally>());
    g_tally->value = 1;
    {
      ScopedMachine second;
      EXPECT_EQ(g_tally->value, 7);  // a new machine's own record
      g_tally->value = 2;
      // A child of a machine that is not the current one changes nothing here.
      first->StartChildProgram();
      EXPECT_EQ(g_tally->value, 2);
      first->EndChildProgram();
    }
    EXPECT_EQ(g_tally.get(), &first->programs().Record<Tally>());
    EXPECT_EQ(g_tally->value, 1);
    // The program's end takes its records: the next program starts afresh.
    first->ReleaseProgramResources();
    EXPECT_EQ(g_tally->value, 7);
    EXPECT_EQ(g_tally.get(), &first->programs().Record<Tally>());
  }
  EXPECT_EQ(g_tally.get(), nullptr);  // no pointer into a machine that is gone
}

}  // namespace
}  // namespace platform
