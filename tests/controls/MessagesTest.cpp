// Message dispatch: a message map per class, inherited handlers, the default handler, and messages
// sent to a window handle.
#include <string>
#include <vector>

#include "ControlsFixtures.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Controls::TMessage;
using Controls::TMessageMap;
using Windows::WM_USER;

constexpr Windows::UINT WM_BOTH = WM_USER + 1;      // handled by both classes, the derived one inherits
constexpr Windows::UINT WM_BASEONLY = WM_USER + 2;  // handled by the base class only
constexpr Windows::UINT WM_NOBODY = WM_USER + 3;    // handled by nobody

class TTraceBase : public Controls::TGraphicControl {
 public:
  explicit TTraceBase(Classes::TComponent* owner) : TGraphicControl(owner) {}
  static const TMessageMap* StaticMessageMap() {
    static const TMessageMap map{TGraphicControl::StaticMessageMap(),
                                 {Controls::MessageHandler(WM_BOTH, &TTraceBase::WMBoth),
                                  Controls::MessageHandler(WM_BASEONLY, &TTraceBase::WMBaseOnly)}};
    return &map;
  }
  const TMessageMap* MessageMap() const override { return StaticMessageMap(); }
  void DefaultHandler(TMessage& m) override {
    Trace.push_back("default");
    m.Result = -1;
  }
  std::vector<std::string> Trace;

 protected:
  void WMBoth(TMessage& m) {
    Trace.push_back("base");
    m.Result = static_cast<Windows::LRESULT>(m.WParam + m.LParam);
  }
  void WMBaseOnly(TMessage& m) {
    Trace.push_back("base only");
    Inherited(StaticMessageMap(), m);  // no ancestor handles it: the default handler
  }
};

class TTraceDerived : public TTraceBase {
 public:
  explicit TTraceDerived(Classes::TComponent* owner) : TTraceBase(owner) {}
  static const TMessageMap* StaticMessageMap() {
    static const TMessageMap map{TTraceBase::StaticMessageMap(),
                                 {Controls::MessageHandler(WM_BOTH, &TTraceDerived::WMBoth)}};
    return &map;
  }
  const TMessageMap* MessageMap() const override { return StaticMessageMap(); }

 private:
  void WMBoth(TMessage& m) {
    Trace.push_back("derived");
    Inherited(StaticMessageMap(), m);
    m.Result *= 10;
  }
};

struct DispatchCase {
  bool derived;
  Windows::UINT msg;
  std::vector<std::string> trace;
  Windows::LRESULT result;
};

class MessagesTest : public ControlsTest {};

TEST_F(MessagesTest, HandlersAreFoundThroughTheClassChainAndTheDefaultHandlerTakesTheRest) {
  const std::vector<DispatchCase> cases{
      {false, WM_BOTH, {"base"}, 5},
      {true, WM_BOTH, {"derived", "base"}, 50},
      {false, WM_BASEONLY, {"base only", "default"}, -1},
      {true, WM_BASEONLY, {"base only", "default"}, -1},
      {false, WM_NOBODY, {"default"}, -1},
      {true, WM_NOBODY, {"default"}, -1},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.msg) + (c.derived ? " derived" : " base"));
    std::unique_ptr<TTraceBase> control(c.derived ? new TTraceDerived(nullptr) : new TTraceBase(nullptr));
    EXPECT_EQ(control->Perform(c.msg, 2, 3), c.result);
    EXPECT_EQ(control->Trace, c.trace);
  }
}

TEST_F(MessagesTest, AHandlerOfAnotherClassIsRefusedByTheVerifyingCast) {
  // A map entry of the derived class reached from a base instance would call a member that the
  // object does not have: the entry's cast refuses it.
  TTraceBase base(nullptr);
  TMessage m{WM_BOTH, 0, 0, 0};
  const TMessageMap::Handler* derived = TTraceDerived::StaticMessageMap()->Find(WM_BOTH);
  ASSERT_NE(derived, nullptr);
  EXPECT_THROW((*derived)(base, m), SysUtils::EInvalidCast);
}

// A windowed control that records the messages its window receives.
class TWindowTrace : public TTestHost {
 public:
  explicit TWindowTrace(Classes::TComponent* owner) : TTestHost(owner) {}
  void DefaultHandler(TMessage& m) override {
    Seen.push_back(m.Msg);
    m.Result = 7;
  }
  std::vector<Windows::UINT> Seen;
};

TEST_F(MessagesTest, MessagesSentToTheWindowArriveAsPerformDoes) {
  TWindowTrace host(nullptr);
  TWindowTrace child(nullptr);
  child.SetParent(&host);
  const Windows::HWND window = child.Handle();
  EXPECT_TRUE(Windows::IsWindow(window));
  EXPECT_EQ(Windows::GetParent(window), host.Handle()) << "a child's window is a child of its parent's";
  EXPECT_EQ(Windows::SendMessage(window, Windows::WM_PASTE, 0, 0), 7);
  EXPECT_EQ(child.Seen, std::vector<Windows::UINT>{Windows::WM_PASTE});
  EXPECT_EQ(host.Seen, std::vector<Windows::UINT>{});

  // Taking the child away from its parent destroys its window, which belonged to the parent's.
  child.SetParent(nullptr);
  EXPECT_FALSE(Windows::IsWindow(window));
  EXPECT_EQ(Windows::SendMessage(window, Windows::WM_PASTE, 0, 0), 0);
  host.DestroyHandle();
  EXPECT_FALSE(host.HandleAllocated());

  // A top-level window (with its off-screen surface) becomes a child window when given a parent.
  const std::size_t gdi = Windows::GdiObjectsAlive();
  child.SetBounds(0, 0, 10, 10);
  child.HandleNeeded();
  ASSERT_NE(child.SurfaceDC(), 0u);
  EXPECT_GT(Windows::GdiObjectsAlive(), gdi);
  const Windows::HWND topLevel = child.Handle();
  child.SetParent(&host);
  EXPECT_FALSE(Windows::IsWindow(topLevel));
  EXPECT_EQ(Windows::GdiObjectsAlive(), gdi) << "the surface went with the top-level window";
  EXPECT_EQ(Windows::GetParent(child.Handle()), host.Handle());
  child.SetParent(nullptr);
}

TEST_F(MessagesTest, DestroyingAParentWindowDestroysItsChildren) {
  const std::size_t before = Windows::WindowsAlive();
  const Windows::HWND top = Windows::CreateWindowHandle(0, nullptr);
  const Windows::HWND child = Windows::CreateWindowHandle(top, nullptr);
  const Windows::HWND grandchild = Windows::CreateWindowHandle(child, nullptr);
  EXPECT_EQ(Windows::WindowsAlive(), before + 3);
  EXPECT_EQ(Windows::CreateWindowHandle(0x12345678, nullptr), 0u) << "a parent that is no window";
  EXPECT_TRUE(Windows::DestroyWindow(top));
  EXPECT_FALSE(Windows::IsWindow(child));
  EXPECT_FALSE(Windows::IsWindow(grandchild));
  EXPECT_FALSE(Windows::DestroyWindow(top));
  EXPECT_EQ(Windows::WindowsAlive(), before);
}

}  // namespace
}  // namespace ControlsTest
