#include "Window.hpp"

#include <memory>
#include <vector>

#include "HandleTable.hpp"

namespace ZelPlatform::Windows {

namespace {

struct Window {
  HWND Parent = 0;
  TWindowProcedure Procedure;
};

// Never destroyed, so that windows of objects that live to program exit can still go away.
detail::HandleTable<Window>& Table() {
  static auto* table = new detail::HandleTable<Window>(0x77);
  return *table;
}

void ChildrenOf(HWND parent, std::vector<HWND>& out);

}  // namespace

HWND CreateWindowHandle(HWND parent, TWindowProcedure procedure) {
  if (parent && !Table().Find(parent)) return 0;
  auto window = std::make_unique<Window>();
  window->Parent = parent;
  window->Procedure = std::move(procedure);
  return Table().Add(std::move(window));
}

BOOL DestroyWindow(HWND window) {
  if (!Table().Find(window)) return FALSE;
  std::vector<HWND> doomed;
  ChildrenOf(window, doomed);
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) Table().Remove(*it);
  Table().Remove(window);
  return TRUE;
}

BOOL IsWindow(HWND window) { return Table().Find(window) ? TRUE : FALSE; }

HWND GetParent(HWND window) {
  const Window* w = Table().Find(window);
  return w ? w->Parent : 0;
}

LRESULT SendMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  const Window* w = Table().Find(window);
  if (!w || !w->Procedure) return 0;
  // A copy, so that a procedure that destroys its own window does not pull itself away.
  TWindowProcedure procedure = w->Procedure;
  return procedure(window, msg, wParam, lParam);
}

std::size_t WindowsAlive() { return Table().Count(); }

namespace {
// Every descendant of `parent`, parents before their children.
void ChildrenOf(HWND parent, std::vector<HWND>& out) {
  std::vector<HWND> direct;
  Table().ForEach([&](std::uint32_t handle, const Window& w) {
    if (w.Parent == parent) direct.push_back(handle);
  });
  for (HWND child : direct) {
    out.push_back(child);
    ChildrenOf(child, out);
  }
}
}  // namespace

}  // namespace ZelPlatform::Windows
