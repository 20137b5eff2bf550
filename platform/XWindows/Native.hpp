// The X unit's own access to a connection's native side, for code beside Connection.cpp that
// speaks the protocol itself (the selection).
#pragma once

#include <xcb/xcb.h>

#include "XWindows.hpp"

namespace ZelPlatform::XWindows {

struct TNative {
  static xcb_connection_t* Connection(TConnection& connection);
  static xcb_window_t Root(TConnection& connection);
  // Keeps an event read while waiting for another one, for NextEvent to hand out first, in order;
  // takes the event (freed with free).
  static void Defer(TConnection& connection, xcb_generic_event_t* event);
  // While the selection waits for another client: the connection's OnWait, if any; false when the
  // program gives the wait up.
  static bool WhileWaiting(TConnection& connection);
};

}  // namespace ZelPlatform::XWindows
