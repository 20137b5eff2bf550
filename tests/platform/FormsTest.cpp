/*
 * Checks that Application() returns one named component without an owner, and that it owns what is
 * created with it. Its destruction happens only at program exit, so the last test runs in a child
 * process and looks for the line TNoisy prints to standard error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Forms.hpp"

using namespace ZelPlatform;

using Classes::TComponent;
using Forms::Application;

namespace {
// Says so on standard error when destroyed.
class TNoisy : public TComponent {
 public:
  explicit TNoisy(TComponent* AOwner) : TComponent(AOwner) {}
  ~TNoisy() override { std::fputs("noisy destroyed\n", stderr); }
};
}  // namespace

TEST(FormsApplication, OneNamedObjectThatOwnsWhatIsCreatedWithIt) {
  ASSERT_NE(Application(), nullptr);
  EXPECT_EQ(Application(), Application());
  EXPECT_EQ(Application()->Name(), "Application");
  EXPECT_EQ(Application()->ClassName(), "TApplication");
  EXPECT_EQ(Application()->Owner(), nullptr);

  // Counts are compared with this value, as the shared object may already own components.
  const int before = Application()->ComponentCount();
  auto* shared = new TComponent(Application());
  shared->SetName("SharedDecompressor");
  EXPECT_EQ(shared->Owner(), Application());
  EXPECT_EQ(Application()->ComponentCount(), before + 1);
  EXPECT_EQ(Application()->FindComponent("SharedDecompressor"), shared);
  delete shared;
  EXPECT_EQ(Application()->ComponentCount(), before);
}

TEST(FormsApplicationDeathTest, DestroysWhatItOwnsAtProgramExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        new TNoisy(Application());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "noisy destroyed");
}
