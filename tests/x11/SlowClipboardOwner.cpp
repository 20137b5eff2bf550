// zel_slow_clipboard_owner TARGET FILE DELAY_MS [BYTES] [--endless]: a clipboard owner that sends
// slowly. It owns the CLIPBOARD selection of the X server that DISPLAY names, offers TARGET, and
// answers a request for it in pieces (INCR) whatever the data's size: BYTES bytes of FILE (default
// 1) DELAY_MS milliseconds after each deletion of the requestor's property; with --endless it
// starts FILE over at its end and never ends the transfer. Prints "ready" once it owns the
// selection, and ends when another client takes it or the server goes.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

struct Transfer {
  xcb_window_t requestor = 0;
  xcb_atom_t property = 0;
  std::size_t offset = 0;
  bool active = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: zel_slow_clipboard_owner TARGET FILE DELAY_MS [BYTES] [--endless]\n");
    return 2;
  }
  const std::string targetName = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int delay = std::atoi(argv[3]);
  const std::size_t bytes = argc > 4 && argv[4][0] != '-' ? std::strtoul(argv[4], nullptr, 10) : 1;
  const bool endless = std::string(argv[argc - 1]) == "--endless";
  if (data.empty() || bytes == 0) return 2;

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t clipboard = Atom(c, "CLIPBOARD"), targets = Atom(c, "TARGETS"), incr = Atom(c, "INCR");
  const xcb_atom_t target = Atom(c, targetName);
  xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
  const bool owned = owner && owner->owner == window;
  std::free(owner);
  if (!owned) return 1;
  std::printf("ready\n");
  std::fflush(stdout);

  Transfer transfer;
  while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
    const int type = event->response_type & 0x7F;
    if (type == XCB_SELECTION_CLEAR) {
      std::free(event);
      break;
    }
    if (type == XCB_SELECTION_REQUEST) {
      const auto* r = reinterpret_cast<const xcb_selection_request_event_t*>(event);
      xcb_selection_notify_event_t notify{};
      notify.response_type = XCB_SELECTION_NOTIFY;
      notify.time = r->time;
      notify.requestor = r->requestor;
      notify.selection = r->selection;
      notify.target = r->target;
      notify.property = r->property;
      if (r->target == targets) {
        const xcb_atom_t offered[] = {targets, target};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, XCB_ATOM_ATOM, 32, 2, offered);
      } else if (r->target == target) {
        // The size first; each deletion of the property then asks for the next piece.
        const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, mask);
        const auto size = static_cast<std::uint32_t>(data.size());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, incr, 32, 1, &size);
        transfer = Transfer{r->requestor, r->property, 0, true};
      } else {
        notify.property = XCB_ATOM_NONE;
      }
      xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
      xcb_flush(c);
    } else if (type == XCB_PROPERTY_NOTIFY) {
      const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (transfer.active && p->window == transfer.requestor && p->atom == transfer.property &&
          p->state == XCB_PROPERTY_DELETE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (endless && transfer.offset >= data.size()) transfer.offset = 0;
        const std::size_t n = std::min(bytes, data.size() - transfer.offset);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property, target, 8,
                            static_cast<std::uint32_t>(n), data.data() + transfer.offset);
        transfer.offset += n;
        transfer.active = n > 0;
        xcb_flush(c);
      }
    }
    std::free(event);
  }
  xcb_disconnect(c);
  return 0;
}
