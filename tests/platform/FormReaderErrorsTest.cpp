// The form reader's error handler: properties it cannot read are reported and skipped, or fail the
// read, as the handler answers.
#include <gtest/gtest.h>

#include <memory>

#include "FormFixtures.hpp"

using namespace Fixtures;

namespace {

const char* const kForm = R"(object Form1: TTestForm
  object Item1: TTestItem
    Bogus = 12
    Count = 'text'
    Shade = shPurple
    Peer = Missing
    Caption = 'kept'
    Count = 7
  end
end
)";

TEST(FormReaderErrors, TheHandlerSkipsWhatCannotBeReadAndTheRestIsRead) {
  RegisterFixtures();
  std::vector<std::string> reported;
  std::unique_ptr<TComponent> form(ReadComponentTextNew(kForm, nullptr, [&](const std::string& message) {
    reported.push_back(message);
    // Returning true tells the reader to skip this property and carry on.
    return true;
  }));
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "Error reading Item1.Bogus: Property Bogus does not exist on line 3",
                          "Error reading Item1.Count: Integer expected on line 4",
                          "Error reading Item1.Shade: Invalid property value shPurple on line 5",
                          "Error reading Item1.Peer: Component Missing not found",
                      }));
  auto* item = dynamic_cast<TTestItem*>(form->FindComponent("Item1"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Caption, "kept");
  // The first Count was skipped and the second one applied: a failed property doesn't block a
  // later one of the same name.
  EXPECT_EQ(item->Count, 7);
  // A skipped property keeps the value it had from construction.
  EXPECT_EQ(item->Shade, shMedium);
  EXPECT_EQ(item->Peer(), nullptr);
}

TEST(FormReaderErrors, AHandlerThatDeclinesFailsTheReadWithItsMessage) {
  RegisterFixtures();
  int calls = 0;
  try {
    // Declines the first error and would accept later ones: ++calls > 1 is false at 1 and true
    // from 2 on. A reader that carried on after the refusal would push the count past 1.
    delete ReadComponentTextNew(kForm, nullptr, [&](const std::string&) { return ++calls > 1; });
    ADD_FAILURE() << "read";
  } catch (const EParserError& e) {
    EXPECT_EQ(e.Message(), "Error reading Item1.Bogus: Property Bogus does not exist on line 3");
  }
  EXPECT_EQ(calls, 1);
}

}  // namespace
