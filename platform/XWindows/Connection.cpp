// The X connection: windows, titles, the close protocol, events, and pixels converted to the
// screen's visual and put through MIT-SHM (or plain PutImage requests cut to the request size).
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "LazyXcb.hpp"
#include "Native.hpp"
#include "Selection.hpp"
#include "XWindows.hpp"

namespace ZelPlatform::XWindows {

namespace {

// One channel of the visual: where its bits lie in a pixel.
struct TChannel {
  // A 16-bit visual with red mask 0xF800 gives Shift 11 and Bits 5.
  int Shift = 0;
  int Bits = 0;
  // A zero mask is caught here because countr_zero would give 32 for it, and shifting a 32-bit
  // value by 32 is undefined.
  explicit TChannel(std::uint32_t mask = 0) : Shift(mask ? std::countr_zero(mask) : 0), Bits(std::popcount(mask)) {}
  // Scales an 8-bit level to the channel's width and moves it into place. With mask 0xF800, 255
  // becomes 255 >> 3 = 31, then 31 << 11 = 0xF800. A 10-bit channel goes the other way: 255 << 2 =
  // 1020. The value must not exceed 255, or it spills into the neighbouring channel.
  std::uint32_t Place(std::uint32_t value8) const {
    return Bits >= 8 ? (value8 << (Bits - 8)) << Shift : (value8 >> (8 - Bits)) << Shift;
  }
};

// Replies and events from xcb are malloc'ed and belong to the caller, so they are released with
// free and not delete.
template <class T>
struct TFree {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree<T>>;

// Waits for the server's reply, one round trip per name. The 0 for only_if_exists makes the server
// create an atom it does not know yet, so None here means that the request failed.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
  TReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The character a key symbol types: Latin-1 and Unicode symbols themselves, and the control
// characters of the editing keys; 0 for keys that type nothing.
std::uint32_t CharOf(std::uint32_t sym) {
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return sym;
  // Unicode symbols are the code point plus 0x01000000: 0x010020AC gives 0x20AC.
  if ((sym & 0xFF000000) == 0x01000000) return sym & 0x00FFFFFF;
  switch (sym) {
    case 0xFF08: return 8;  // BackSpace
    case 0xFF09:
    case 0xFE20: return 9;  // Tab, ISO_Left_Tab
    case 0xFF0D:
    case 0xFF8D: return 13;  // Return, KP_Enter
    case 0xFF1B: return 27;  // Escape
    default: return 0;
  }
}

// The window, pointer position and state of a button, motion or key event (they share that layout).
template <class XEvent>
TEvent InputEvent(TEventKind kind, const XEvent* x) {
  TEvent event;
  event.Kind = kind;
  event.Window = x->event;
  event.X = x->event_x;
  event.Y = x->event_y;
  event.State = x->state;
  return event;
}

// ASCII letters alone: the case folding and Caps Lock handling in Key pass over other symbols,
// such as 0xE9, which come out as the map lists them.
bool IsLetter(std::uint32_t sym) { return (sym >= 'a' && sym <= 'z') || (sym >= 'A' && sym <= 'Z'); }

}  // namespace

// Owns everything tied to one connection. It is filled step by step in the constructor of
// TConnection, so its destructor must cope with a half-filled state: when that constructor throws,
// this is what closes the connection.
struct TConnection::TImpl {
  xcb_connection_t* C = nullptr;
  xcb_screen_t* Screen = nullptr;
  xcb_gcontext_t Gc = 0;
  int Depth = 0;
  // Bits a pixel takes in an image, which can be more than Depth: depth 24 is commonly stored in
  // 32 bits.
  int BitsPerPixel = 0;
  int ScanlinePad = 32;
  bool MsbFirst = false;
  TChannel Red, Green, Blue;
  xcb_atom_t WmProtocols = 0, WmDeleteWindow = 0, NetWmName = 0, Utf8String = 0;
  // The shared segment, grown to the largest image put so far.
  bool ShmOffered = false;
  xcb_shm_seg_t ShmSeg = 0;
  int ShmId = -1;
  // Non-null exactly while a segment is attached on both sides; Segment and ReleaseSegment rely on
  // that.
  std::uint8_t* ShmData = nullptr;
  std::size_t ShmSize = 0;
  std::vector<std::uint8_t> Rows;  // the converted image when no segment is used
  std::unique_ptr<TSelection> Clipboard;
  // RepeatFollows also parks the event it peeks at here. NextEvent empties this queue from the
  // front before it reads the connection, which keeps the events in order.
  std::deque<TReply<xcb_generic_event_t>> Deferred;  // read by the selection while it waited
  // The keyboard map: PerCode symbols for each key code from MinKeyCode on.
  std::vector<xcb_keysym_t> KeySyms;
  int MinKeyCode = 0;
  int PerCode = 0;

  ~TImpl() {
    Clipboard.reset();  // its window goes while the connection is still there
    ReleaseSegment();
    if (C) xcb_disconnect(C);
  }

  // Detaches the server first, then this process. Segment has already marked the memory for
  // removal, so the last detach frees it. Calling this with nothing attached does no harm.
  void ReleaseSegment() {
    if (ShmData) {
      if (C && ShmSeg) xcb_shm_detach(C, ShmSeg);
      shmdt(ShmData);
    }
    ShmData = nullptr;
    ShmSize = 0;
    ShmSeg = 0;
  }

  // Bytes from one row to the next, rounded up to the server's scanline pad. Five pixels of 16
  // bits with a pad of 32: 80 bits, (80 + 31) / 32 = 3 units, 96 bits, 12 bytes.
  std::size_t Stride(int width) const {
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(BitsPerPixel);
    const std::size_t pad = static_cast<std::size_t>(ScanlinePad);
    return (bits + pad - 1) / pad * pad / 8;
  }

  // A segment of at least `size` bytes attached to the server; false (and no more tries) when the
  // server refuses it, for example because it runs on another machine.
  bool Segment(std::size_t size) {
    if (!ShmOffered) return false;
    // A larger segment serves smaller images too, so memory is replaced only when an image
    // outgrows it.
    if (ShmData && ShmSize >= size) return true;
    ReleaseSegment();
    ShmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    // Clearing ShmOffered sends this and later images through PutImage, and SharedMemory reports
    // false from then on.
    if (ShmId < 0) return ShmOffered = false;
    void* data = shmat(ShmId, nullptr, 0);
    // shmat reports failure with -1 and not with null.
    if (data == reinterpret_cast<void*>(-1)) {
      shmctl(ShmId, IPC_RMID, nullptr);
      return ShmOffered = false;
    }
    ShmSeg = xcb_generate_id(C);
    // The checked request waits for the server's verdict, so a refusal is dealt with here.
    // Unchecked, it would turn up later as an error in the event queue, after pixels had been
    // written for a segment the server cannot see.
    xcb_generic_error_t* error =
        xcb_request_check(C, xcb_shm_attach_checked(C, ShmSeg, static_cast<std::uint32_t>(ShmId), 0));
    // Marked for removal now: it goes when both sides have detached, even if the program dies.
    shmctl(ShmId, IPC_RMID, nullptr);
    if (error) {
      std::free(error);
      shmdt(data);
      ShmSeg = 0;
      return ShmOffered = false;
    }
    // Set after the server has accepted, so that ReleaseSegment never detaches a segment the
    // server does not have.
    ShmData = static_cast<std::uint8_t*>(data);
    ShmSize = size;
    return true;
  }

  void LoadKeyboardMap() {
    const xcb_setup_t* setup = xcb_get_setup(C);
    MinKeyCode = setup->min_keycode;
    // The protocol keeps key codes between 8 and 255, so the count is at most 248 and fits the
    // byte.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    TReply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(C, xcb_get_keyboard_mapping(C, setup->min_keycode, count), nullptr));
    // Emptied before the reply is checked: if the request fails, PerCode stays 0 and Key gives no
    // symbols, instead of using a map that is out of date.
    KeySyms.clear();
    PerCode = 0;
    if (!map) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    KeySyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
    PerCode = map->keysyms_per_keycode;
  }

  // Whether the event after `release` (read now if it has arrived) presses the same key at the same
  // time; it is kept for the next call either way.
  xcb_keycode_t RepeatKey = 0;
  xcb_timestamp_t RepeatTime = 0;
  bool RepeatFollows(const xcb_key_release_event_t& release) {
    if (Deferred.empty()) {
      xcb_generic_event_t* next = xcb_poll_for_queued_event(C);
      // With nothing queued there is no press to compare with, and the release counts as a real
      // one.
      if (!next) return false;
      Deferred.emplace_back(next);
    }
    const xcb_generic_event_t& next = *Deferred.front();
    const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(next);
    // The mask strips the bit that marks events sent by other clients. The type is tested first
    // because detail and time have this meaning only in a key event.
    if ((next.response_type & 0x7F) != XCB_KEY_PRESS || press.detail != release.detail || press.time != release.time)
      return false;
    // Remembered for NextEvent, which drops the release and then recognises the press by this key
    // and time.
    RepeatKey = press.detail;
    RepeatTime = press.time;
    return true;
  }

  // A key event: the key's unshifted symbol and the character it types with `state`.
  void Key(TEvent& event, xcb_keycode_t code, std::uint16_t state) const {
    // For a code below MinKeyCode this wraps to a huge value, which is why the next line tests the
    // code before it uses the index.
    const std::size_t at = static_cast<std::size_t>(code - MinKeyCode) * static_cast<std::size_t>(PerCode);
    // A key outside the map leaves KeySym and Char of the event untouched.
    if (code < MinKeyCode || PerCode == 0 || at + static_cast<std::size_t>(PerCode) > KeySyms.size()) return;
    std::uint32_t base = KeySyms[at];
    // Only the first two symbols of a key are used. A missing or zero second one means that Shift
    // changes nothing.
    std::uint32_t shifted = PerCode > 1 && KeySyms[at + 1] ? KeySyms[at + 1] : base;
    // A letter listed once stands for its lower and upper case.
    if (IsLetter(base)) {
      // Setting bit 0x20 gives the lower case, clearing it the upper. A key listing just 'a' or
      // just 'A' ends with base 'a' and shifted 'A'; a letter key with an unrelated second symbol
      // keeps that symbol.
      base |= 0x20;
      if (shifted == base || shifted == (base & ~0x20u)) shifted = base & ~0x20u;
    }
    const bool shift = (state & kShiftMask) != 0;
    // Shift and Caps Lock cancel each other on letters: both together type 'a', either alone types
    // 'A'. On a digit key Caps Lock is ignored, so '1' stays '1'.
    const bool upper = shift != (IsLetter(base) && (state & kLockMask) != 0);
    // The symbol does not depend on Shift or Caps Lock, so the press and release of a key match
    // even if Shift changed in between.
    event.KeySym = base;
    event.Char = CharOf(upper ? shifted : base);
  }

  // Turns 0xRRGGBB pixels, packed without gaps between rows, into the server's format with rows
  // `stride` bytes apart. The top byte of a pixel is ignored and padding bytes are not written.
  // `out` must hold stride * height bytes.
  void Convert(const std::uint32_t* pixels, int width, int height, std::uint8_t* out, std::size_t stride) const {
    const int bytes = BitsPerPixel / 8;
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = out + static_cast<std::size_t>(y) * stride;
      const std::uint32_t* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = in[x];
        // On a 5-6-5 visual 0xFF8000 becomes 0xF800 | 0x0400 = 0xFC00, stored as 00 FC for a
        // least-significant-first server and as FC 00 for the other order.
        const std::uint32_t v = Red.Place((p >> 16) & 0xFF) | Green.Place((p >> 8) & 0xFF) | Blue.Place(p & 0xFF);
        std::uint8_t* d = row + x * bytes;
        for (int b = 0; b < bytes; ++b) {
          const int byte = MsbFirst ? bytes - 1 - b : b;
          d[b] = static_cast<std::uint8_t>(v >> (8 * byte));
        }
      }
    }
  }
};

namespace {
// The connection constructed last; a borrowed pointer, not an owner.
TConnection* gCurrent = nullptr;
}

TConnection::TConnection(const std::string& display) : FImpl(std::make_unique<TImpl>()) {
  const char* env = std::getenv("DISPLAY");
  const std::string name = display.empty() ? (env ? env : "") : display;
  if (name.empty()) throw EWindowSystemError("Cannot open the X display: no display is named and DISPLAY is not set");
  int screenNumber = 0;
  FImpl->C = xcb_connect(name.c_str(), &screenNumber);
  // xcb_connect returns an object even when it fails, and that object must be disconnected too;
  // ~TImpl does it as the exception unwinds.
  if (xcb_connection_has_error(FImpl->C))
    throw EWindowSystemError(SysUtils::Format("Cannot open the X display \"%s\": no X server answers", name));
  const xcb_setup_t* setup = xcb_get_setup(FImpl->C);
  // Counts the screen number down while walking the roots: for screen 1 the first root sees 1 and
  // the second sees 0 and is taken. A number past the last root leaves Screen null.
  for (auto it = xcb_setup_roots_iterator(setup); it.rem; --screenNumber, xcb_screen_next(&it))
    if (screenNumber == 0) FImpl->Screen = it.data;
  if (!FImpl->Screen) throw EWindowSystemError(SysUtils::Format("The X display \"%s\" has no such screen", name));
  xcb_screen_t* screen = FImpl->Screen;
  FImpl->Depth = screen->root_depth;
  FImpl->MsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
    if (f.data->depth == screen->root_depth) {
      // If no format matches the root depth, BitsPerPixel stays 0 and the check below refuses the
      // display.
      FImpl->BitsPerPixel = f.data->bits_per_pixel;
      FImpl->ScanlinePad = f.data->scanline_pad;
    }
  const xcb_visualtype_t* visual = nullptr;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual) visual = v.data;
  const bool trueColour =
      visual && (visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR || visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
  // Passing this check guarantees that `visual` is not null for the masks below, and that a pixel
  // is 2, 3 or 4 whole bytes, as Convert needs.
  if (!trueColour || FImpl->Depth < 15 ||
      (FImpl->BitsPerPixel != 16 && FImpl->BitsPerPixel != 24 && FImpl->BitsPerPixel != 32))
    throw EWindowSystemError(
        SysUtils::Format("The X display \"%s\" has a visual of depth %d that windows cannot be drawn on (true colour "
                         "of 15 bits or more is needed)",
                         name, FImpl->Depth));
  FImpl->Red = TChannel(visual->red_mask);
  FImpl->Green = TChannel(visual->green_mask);
  FImpl->Blue = TChannel(visual->blue_mask);

  xcb_connection_t* c = FImpl->C;
  FImpl->WmProtocols = InternAtom(c, "WM_PROTOCOLS");
  FImpl->WmDeleteWindow = InternAtom(c, "WM_DELETE_WINDOW");
  FImpl->NetWmName = InternAtom(c, "_NET_WM_NAME");
  FImpl->Utf8String = InternAtom(c, "UTF8_STRING");
  FImpl->LoadKeyboardMap();
  FImpl->Gc = xcb_generate_id(c);
  // A graphics context works with drawables of the same root and depth. The windows made by
  // CreateWindow take both from the root, so this one serves them all.
  xcb_create_gc(c, FImpl->Gc, screen->root, 0, nullptr);
  // xcb keeps this reply in its own cache, so it must not be freed and is not held in a TReply.
  if (const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id); shm && shm->present) {
    TReply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    // This says only that the extension answers. Whether the server can attach our memory shows at
    // the first put, in Segment.
    FImpl->ShmOffered = version != nullptr;
  }
  // Done last, so a constructor that throws never leaves a dangling current connection.
  gCurrent = this;
}

TConnection::~TConnection() {
  // Destroying an older connection leaves a newer one current. Destroying the current one does not
  // bring an earlier one back.
  if (gCurrent == this) gCurrent = nullptr;
}

TWindowId TConnection::CreateWindow(int width, int height, const std::string& title) {
  xcb_connection_t* c = FImpl->C;
  const TWindowId window = xcb_generate_id(c);
  const std::uint32_t values[] = {XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                  XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                  XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS |
                                  XCB_EVENT_MASK_KEY_RELEASE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, FImpl->Screen->root, 0, 0,
                    static_cast<std::uint16_t>(std::clamp(width, 1, 32767)),
                    static_cast<std::uint16_t>(std::clamp(height, 1, 32767)), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    FImpl->Screen->root_visual, XCB_CW_EVENT_MASK, values);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, FImpl->WmProtocols, XCB_ATOM_ATOM, 32, 1,
                      &FImpl->WmDeleteWindow);
  // WM_CLASS: the program's name as the instance, capitalised as the class, as window managers and
  // desktop files match windows to programs.
  std::string instance = program_invocation_short_name;
  if (instance.empty()) instance = "zel";
  std::string windowClass = instance;
  windowClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(windowClass[0])));
  const std::string wmClass = instance + '\0' + windowClass + '\0';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
  SetTitle(window, title);
  xcb_map_window(c, window);
  xcb_flush(c);
  return window;
}

void TConnection::DestroyWindow(TWindowId window) {
  xcb_destroy_window(FImpl->C, window);
  xcb_flush(FImpl->C);
}

void TConnection::SetTitle(TWindowId window, const std::string& title) {
  xcb_connection_t* c = FImpl->C;
  // The length counts UTF-8 bytes, not characters.
  const auto length = static_cast<std::uint32_t>(title.size());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, FImpl->Utf8String, 8, length, title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, FImpl->NetWmName, FImpl->Utf8String, 8, length, title.data());
  xcb_flush(c);
}

void TConnection::SetTransientFor(TWindowId window, TWindowId owner) {
  xcb_change_property(FImpl->C, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
  xcb_flush(FImpl->C);
}

// Only asks: a window manager may grant another size. The size that took effect comes back through
// NextEvent as a Resized event.
void TConnection::Resize(TWindowId window, int width, int height) {
  const std::uint32_t values[] = {static_cast<std::uint32_t>(std::clamp(width, 1, 32767)),
                                  static_cast<std::uint32_t>(std::clamp(height, 1, 32767))};
  xcb_configure_window(FImpl->C, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(FImpl->C);
}

void TConnection::PutPixels(TWindowId window, const std::uint32_t* pixels, int width, int height) {
  if (width <= 0 || height <= 0) return;
  TImpl& x = *FImpl;
  const std::size_t stride = x.Stride(width);
  const std::size_t size = stride * static_cast<std::size_t>(height);
  const auto depth = static_cast<std::uint8_t>(x.Depth);
  const auto w = static_cast<std::uint16_t>(width);
  // Segment can fail on the first try and clear ShmOffered; the same image then takes the plain
  // path below, so nothing is lost.
  if (x.Segment(size)) {
    x.Convert(pixels, width, height, x.ShmData, stride);
    xcb_shm_put_image(x.C, window, x.Gc, w, static_cast<std::uint16_t>(height), 0, 0, w,
                      static_cast<std::uint16_t>(height), 0, 0, depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, x.ShmSeg, 0);
    // The segment is written again by the next put: wait until the server has read it.
    TReply<xcb_get_input_focus_reply_t> sync(xcb_get_input_focus_reply(x.C, xcb_get_input_focus(x.C), nullptr));
    return;
  }
  x.Rows.resize(size);
  x.Convert(pixels, width, height, x.Rows.data(), stride);
  // Each request carries as many whole rows as the server's request size allows.
  const std::size_t maxRequest = static_cast<std::size_t>(xcb_get_maximum_request_length(x.C)) * 4;
  const std::size_t header = 24;
  // With a limit of 262140 bytes and a stride of 7680, (262140 - 24) / 7680 gives 34 rows. The
  // minimum of 1 keeps the loop below moving when a single row exceeds the limit.
  const int rowsPerRequest = static_cast<int>(std::max<std::size_t>(1, (maxRequest - header) / stride));
  for (int y = 0; y < height; y += rowsPerRequest) {
    const int rows = std::min(rowsPerRequest, height - y);
    xcb_put_image(x.C, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x.Gc, w, static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(y), 0, depth,
                  static_cast<std::uint32_t>(stride * static_cast<std::size_t>(rows)),
                  x.Rows.data() + stride * static_cast<std::size_t>(y));
  }
  xcb_flush(x.C);
}

void TConnection::Flush() { xcb_flush(FImpl->C); }

namespace {

// An event about a window as a whole, as the forms see it; false for any other event (or one
// that stands for nothing, as an exposure followed by more of its series).
bool WindowEvent(const xcb_generic_event_t& e, xcb_atom_t protocols, xcb_atom_t deleteWindow, TEvent& event) {
  switch (e.response_type & 0x7F) {
    case XCB_EXPOSE: {
      const auto& x = reinterpret_cast<const xcb_expose_event_t&>(e);
      if (x.count != 0) return false;  // the last of a series stands for all of them
      event = {TEventKind::Expose, x.window, 0, 0};
      return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& x = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
      event = {TEventKind::Resized, x.window, x.width, x.height};
      return true;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& x = reinterpret_cast<const xcb_destroy_notify_event_t&>(e);
      event = {TEventKind::Destroyed, x.window, 0, 0};
      return true;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& x = reinterpret_cast<const xcb_client_message_event_t&>(e);
      if (x.type != protocols || x.data.data32[0] != deleteWindow) return false;
      event = {TEventKind::CloseRequest, x.window, 0, 0};
      return true;
    }
    default: return false;
  }
}

bool IsWindowEvent(const xcb_generic_event_t& e) {
  switch (e.response_type & 0x7F) {
    case XCB_EXPOSE:
    case XCB_CONFIGURE_NOTIFY:
    case XCB_DESTROY_NOTIFY:
    case XCB_CLIENT_MESSAGE: return true;
    default: return false;
  }
}

}  // namespace

bool TConnection::TakeWindowEvent(TEvent& event) {
  auto& queue = FImpl->Deferred;
  for (auto it = queue.begin(); it != queue.end();) {
    if (!IsWindowEvent(**it)) {
      ++it;
      continue;
    }
    const TReply<xcb_generic_event_t> e = std::move(*it);
    it = queue.erase(it);
    if (WindowEvent(*e, FImpl->WmProtocols, FImpl->WmDeleteWindow, event)) return true;
  }
  return false;
}

bool TConnection::NextEvent(TEvent& event, bool wait) {
  for (;;) {
    TReply<xcb_generic_event_t> e;
    if (!FImpl->Deferred.empty()) {
      e = std::move(FImpl->Deferred.front());
      FImpl->Deferred.pop_front();
    } else {
      e.reset(wait ? xcb_wait_for_event(FImpl->C) : xcb_poll_for_event(FImpl->C));
    }
    if (!e) {
      if (xcb_connection_has_error(FImpl->C)) throw EWindowSystemError("The connection to the X server was lost");
      return false;
    }
    if (FImpl->Clipboard && FImpl->Clipboard->HandleEvent(*e)) continue;
    if (IsWindowEvent(*e)) {
      if (WindowEvent(*e, FImpl->WmProtocols, FImpl->WmDeleteWindow, event)) return true;
      continue;
    }
    switch (e->response_type & 0x7F) {
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        const auto* x = reinterpret_cast<const xcb_button_press_event_t*>(e.get());
        const bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
        event = InputEvent(press ? TEventKind::ButtonPress : TEventKind::ButtonRelease, x);
        event.Button = x->detail;
        return true;
      }
      case XCB_MOTION_NOTIFY:
        event = InputEvent(TEventKind::Motion, reinterpret_cast<const xcb_motion_notify_event_t*>(e.get()));
        return true;
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        const auto* x = reinterpret_cast<const xcb_key_press_event_t*>(e.get());
        const bool press = (e->response_type & 0x7F) == XCB_KEY_PRESS;
        // A key held down repeats as a release and a press at the same time: the release goes,
        // the press comes as a repeat.
        if (!press && FImpl->RepeatFollows(*x)) continue;
        event = InputEvent(press ? TEventKind::KeyPress : TEventKind::KeyRelease, x);
        event.Repeat = press && FImpl->RepeatKey == x->detail && FImpl->RepeatTime == x->time;
        FImpl->Key(event, x->detail, x->state);
        return true;
      }
      case XCB_MAPPING_NOTIFY: FImpl->LoadKeyboardMap(); continue;
      default: continue;  // errors of requests on windows already gone, and events no form uses
    }
  }
}

int TConnection::Depth() const { return FImpl->Depth; }
// Can turn from true to false at an image put, when the server or the system refuses the segment.
bool TConnection::SharedMemory() const { return FImpl->ShmOffered; }

// Made on first use, so a program that never touches the clipboard gets no hidden window. The
// connection keeps ownership and the reference stays valid as long as it lives.
TSelection& TConnection::Clipboard() {
  if (!FImpl->Clipboard) FImpl->Clipboard = std::make_unique<TSelection>(*this, "CLIPBOARD");
  return *FImpl->Clipboard;
}

// Null when no connection is current, so callers have to check.
TConnection* TConnection::Current() { return gCurrent; }

xcb_connection_t* TNative::Connection(TConnection& connection) { return connection.FImpl->C; }
xcb_window_t TNative::Root(TConnection& connection) { return connection.FImpl->Screen->root; }
void TNative::Defer(TConnection& connection, xcb_generic_event_t* event) {
  connection.FImpl->Deferred.emplace_back(event);
}
bool TNative::WhileWaiting(TConnection& connection) { return !connection.OnWait || connection.OnWait(); }

}  // namespace ZelPlatform::XWindows
