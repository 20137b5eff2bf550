// The selection: a hidden window of its own that owns the selection and receives what other
// owners send; requests answered from the renderer, big answers in pieces driven by the
// requestor's property deletions; reading with a bounded wait for each answer.
#include "Selection.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "LazyXcb.hpp"
#include "Native.hpp"

namespace ZelPlatform::XWindows {

namespace {

template <class T>
struct TFree {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree<T>>;

using TClock = std::chrono::steady_clock;

// A requestor that has not taken a piece for this long is given up.
constexpr auto kTransferIdle = std::chrono::seconds(10);
// Bytes read from another owner at most, whatever it claims to send.
constexpr std::size_t kMaxIncoming = std::size_t{512} << 20;
// 4-byte units asked for in one GetProperty.
constexpr std::uint32_t kReadUnits = 1u << 20;

// Data going to a requestor in pieces: each deletion of its property asks for the next one, and
// an empty piece ends it.
struct TTransfer {
  xcb_window_t Requestor = 0;
  xcb_atom_t Property = 0;
  xcb_atom_t Type = 0;
  std::shared_ptr<const std::string> Data;
  std::size_t Offset = 0;
  bool Finished = false;  // the empty piece is written
  TClock::time_point LastActive;
};

struct TProperty {
  xcb_atom_t Type = XCB_ATOM_NONE;
  int Format = 0;
  std::string Bytes;
};

}  // namespace

struct TSelection::TImpl {
  TConnection& Connection;
  xcb_connection_t* C;
  xcb_window_t Window = 0;
  xcb_atom_t Selection = 0, Targets = 0, Timestamp = 0, Multiple = 0, AtomPair = 0, Incr = 0, Clock = 0;
  // Each read takes the next of these properties, so that what an owner sends after its reader gave
  // up never mixes with the answer to a later read.
  xcb_atom_t Properties[4] = {};
  unsigned Reads = 0;
  std::map<std::string, xcb_atom_t> Atoms;
  std::map<xcb_atom_t, std::string> Names;
  std::size_t MaxPiece = 0;  // bytes of one property change that fit the core request size
  int TimeoutMs = 3000;
  int DeadlineMs = 30000;
  int MinimumRate = 16384;  // bytes a second

  bool Owned = false;
  xcb_timestamp_t OwnedSince = XCB_CURRENT_TIME;
  std::vector<std::string> Offered;
  TRenderer Render;
  std::vector<TTransfer> Transfers;
  std::function<void()>* OnLost = nullptr;

  TImpl(TConnection& connection, const std::string& name) : Connection(connection), C(TNative::Connection(connection)) {
    // The core limit, not the extended one: requestors read pieces of this size at most.
    MaxPiece = static_cast<std::size_t>(xcb_get_setup(C)->maximum_request_length) * 4 - 24;
    Window = xcb_generate_id(C);
    const std::uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(C, XCB_COPY_FROM_PARENT, Window, TNative::Root(connection), -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    Selection = AtomOf(name);
    Targets = AtomOf("TARGETS");
    Timestamp = AtomOf("TIMESTAMP");
    Multiple = AtomOf("MULTIPLE");
    AtomPair = AtomOf("ATOM_PAIR");
    Incr = AtomOf("INCR");
    for (std::size_t i = 0; i < std::size(Properties); ++i)
      Properties[i] = AtomOf("ZEL_SELECTION_" + std::to_string(i));
    Clock = AtomOf("ZEL_SELECTION_TIME");
  }

  ~TImpl() {
    // Ownership ends with the window; requestors still reading get nothing more.
    for (const TTransfer& t : Transfers) StopWatching(t.Requestor);
    xcb_destroy_window(C, Window);
    xcb_flush(C);
  }

  xcb_atom_t AtomOf(const std::string& name) {
    if (const auto it = Atoms.find(name); it != Atoms.end()) return it->second;
    TReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    if (atom != XCB_ATOM_NONE) {
      Atoms[name] = atom;
      Names[atom] = name;
    }
    return atom;
  }

  std::vector<std::string> NamesOf(const std::vector<xcb_atom_t>& atoms) {
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (xcb_atom_t atom : atoms) cookies.push_back(xcb_get_atom_name(C, atom));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
      TReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(C, cookies[i], nullptr));
      if (!reply) continue;
      std::string name(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
      Atoms[name] = atoms[i];
      Names[atoms[i]] = name;
      names.push_back(std::move(name));
    }
    return names;
  }

  std::string NameOf(xcb_atom_t atom) {
    if (const auto it = Names.find(atom); it != Names.end()) return it->second;
    const std::vector<std::string> names = NamesOf({atom});
    return names.empty() ? std::string() : names.front();
  }

  // How a wait ended.
  enum class TWaitEnd { Matched, TimedOut, GivenUp, Broken };

  // Reads events until `match` takes one, `until` has passed, or the program gives the wait up
  // (the connection's OnWait, asked at every turn, at least every kTurn): the selection's own
  // events are handled, every other one is kept for the connection's loop.
  template <class Match>
  TWaitEnd Await(Match match, TSelection& self, TClock::time_point until) {
    constexpr int kTurn = 100;  // milliseconds
    xcb_flush(C);
    for (;;) {
      while (xcb_generic_event_t* raw = xcb_poll_for_event(C)) {
        TReply<xcb_generic_event_t> event(raw);
        if (match(*event)) return TWaitEnd::Matched;
        if (!self.HandleEvent(*event)) TNative::Defer(Connection, event.release());
      }
      if (xcb_connection_has_error(C)) return TWaitEnd::Broken;
      if (!TNative::WhileWaiting(Connection)) return TWaitEnd::GivenUp;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
      if (left <= 0) return TWaitEnd::TimedOut;
      pollfd ready{xcb_get_file_descriptor(C), POLLIN, 0};
      poll(&ready, 1, static_cast<int>(std::min<long long>(left, kTurn)));
    }
  }
  template <class Match>
  TWaitEnd Await(Match match, TSelection& self) {
    return Await(match, self, TClock::now() + std::chrono::milliseconds(TimeoutMs));
  }

  // A time stamp of the server's: the time of a change to a property of our window.
  xcb_timestamp_t ServerTime(TSelection& self) {
    xcb_change_property(C, XCB_PROP_MODE_APPEND, Window, Clock, XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    Await(
        [&](const xcb_generic_event_t& e) {
          if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
          const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
          if (p.window != Window || p.atom != Clock) return false;
          time = p.time;
          return true;
        },
        self);
    return time;
  }

  // The whole property, deleted once read; nullopt when the window has no such property or the
  // data are more than we take.
  std::optional<TProperty> ReadProperty(xcb_atom_t property) {
    TProperty out;
    for (std::uint32_t offset = 0;;) {
      TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          C, xcb_get_property(C, 1, Window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, kReadUnits), nullptr));
      if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
      const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
      if (out.Bytes.size() + length + reply->bytes_after > kMaxIncoming) {
        xcb_delete_property(C, Window, property);
        return std::nullopt;
      }
      out.Type = reply->type;
      out.Format = reply->format;
      out.Bytes.append(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
      if (reply->bytes_after == 0) return out;
      offset += static_cast<std::uint32_t>(length / 4);
    }
  }

  // --- owning ---

  void Watch(xcb_window_t requestor) {
    const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(C, requestor, XCB_CW_EVENT_MASK, mask);
  }
  void StopWatching(xcb_window_t requestor) {
    const std::uint32_t none[] = {0};
    xcb_change_window_attributes(C, requestor, XCB_CW_EVENT_MASK, none);
  }

  // Puts the answer to one target into the requestor's property; false refuses it.
  bool Serve(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
    if (target == Targets) {
      std::vector<xcb_atom_t> atoms{Targets, Timestamp, Multiple};
      for (const std::string& name : Offered)
        if (const xcb_atom_t atom = AtomOf(name); atom != XCB_ATOM_NONE) atoms.push_back(atom);
      xcb_change_property(C, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_ATOM, 32,
                          static_cast<std::uint32_t>(atoms.size()), atoms.data());
      return true;
    }
    if (target == Timestamp) {
      xcb_change_property(C, XCB_PROP_MODE_REPLACE, requestor, property, XCB_ATOM_INTEGER, 32, 1, &OwnedSince);
      return true;
    }
    if (target == Multiple) return ServeMultiple(requestor, property);
    const std::string name = NameOf(target);
    if (name.empty() || std::find(Offered.begin(), Offered.end(), name) == Offered.end() || !Render) return false;
    std::optional<TData> data = Render(name);
    if (!data) return false;
    const xcb_atom_t type = AtomOf(data->Type);
    if (type == XCB_ATOM_NONE) return false;
    if (data->Bytes.size() <= MaxPiece) {
      xcb_change_property(C, XCB_PROP_MODE_REPLACE, requestor, property, type, 8,
                          static_cast<std::uint32_t>(data->Bytes.size()), data->Bytes.data());
      return true;
    }
    // Too big for one request: the size now, the data piece by piece as the requestor reads.
    Watch(requestor);
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(data->Bytes.size(), 0xFFFFFFFF));
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, requestor, property, Incr, 32, 1, &size);
    Transfers.push_back(TTransfer{requestor, property, type,
                                  std::make_shared<const std::string>(std::move(data->Bytes)), 0, false,
                                  TClock::now()});
    return true;
  }

  // MULTIPLE: the requestor's property lists pairs of a target and a property; each is answered as
  // a request of its own, and the pairs refused get None for their property.
  bool ServeMultiple(xcb_window_t requestor, xcb_atom_t property) {
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(C, xcb_get_property(C, 0, requestor, property, AtomPair, 0, kReadUnits), nullptr));
    if (!reply || reply->type != AtomPair || reply->format != 32) return false;
    std::vector<xcb_atom_t> pairs(static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4 / 2 * 2);
    if (!pairs.empty()) std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), pairs.size() * 4);
    for (std::size_t i = 0; i < pairs.size(); i += 2)
      if (pairs[i] == Multiple || pairs[i + 1] == XCB_ATOM_NONE || !Serve(requestor, pairs[i], pairs[i + 1]))
        pairs[i + 1] = XCB_ATOM_NONE;
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, requestor, property, AtomPair, 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
  }

  void Answer(const xcb_selection_request_event_t& r) {
    // Requestors of old times or without a property (obsolete clients) as the conventions say;
    // MULTIPLE needs its property.
    const xcb_atom_t property = r.property == XCB_ATOM_NONE && r.target != Multiple ? r.target : r.property;
    const bool current = r.time == XCB_CURRENT_TIME || OwnedSince == XCB_CURRENT_TIME || r.time >= OwnedSince;
    const bool served = Owned && current && r.selection == Selection && Serve(r.requestor, r.target, property);
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = r.time;
    notify.requestor = r.requestor;
    notify.selection = r.selection;
    notify.target = r.target;
    notify.property = served ? property : xcb_atom_t{XCB_ATOM_NONE};
    xcb_send_event(C, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
    xcb_flush(C);
  }

  // The requestor deleted the property of a transfer: the next piece, or the end.
  void Continue(TTransfer& t) {
    t.LastActive = TClock::now();
    if (t.Finished) return;
    const std::size_t n = std::min(MaxPiece, t.Data->size() - t.Offset);
    xcb_change_property(C, XCB_PROP_MODE_REPLACE, t.Requestor, t.Property, t.Type, 8, static_cast<std::uint32_t>(n),
                        t.Data->data() + t.Offset);
    t.Offset += n;
    t.Finished = n == 0;
    xcb_flush(C);
  }

  // Drops finished transfers and those whose requestor stopped reading.
  void Prune() {
    const auto now = TClock::now();
    for (auto it = Transfers.begin(); it != Transfers.end();) {
      if (!it->Finished && now - it->LastActive < kTransferIdle) {
        ++it;
        continue;
      }
      const xcb_window_t requestor = it->Requestor;
      it = Transfers.erase(it);
      if (std::none_of(Transfers.begin(), Transfers.end(),
                       [&](const TTransfer& t) { return t.Requestor == requestor; }))
        StopWatching(requestor);
    }
  }

  bool OnPropertyNotify(const xcb_property_notify_event_t& p) {
    if (p.window == Window) return true;  // our own reading: taken where it waits
    bool ours = false;
    for (TTransfer& t : Transfers) {
      if (t.Requestor != p.window) continue;
      ours = true;
      if (t.Property == p.atom && p.state == XCB_PROPERTY_DELETE) Continue(t);
    }
    if (ours) Prune();
    return ours;
  }

  void Lose() {
    Owned = false;
    Render = nullptr;
    Offered.clear();
    if (OnLost && *OnLost) (*OnLost)();
  }
};

TSelection::TSelection(TConnection& connection, const std::string& name)
    : FImpl(std::make_unique<TImpl>(connection, name)) {
  FImpl->OnLost = &OnLost;
}

TSelection::~TSelection() = default;

bool TSelection::Own(std::vector<std::string> targets, TRenderer render) {
  TImpl& x = *FImpl;
  x.Prune();
  const xcb_timestamp_t time = x.ServerTime(*this);
  xcb_set_selection_owner(x.C, x.Window, x.Selection, time);
  TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(x.C, xcb_get_selection_owner(x.C, x.Selection), nullptr));
  x.Owned = owner && owner->owner == x.Window;
  x.OwnedSince = time;
  x.Offered = x.Owned ? std::move(targets) : std::vector<std::string>();
  x.Render = x.Owned ? std::move(render) : nullptr;
  return x.Owned;
}

bool TSelection::Owned() const { return FImpl->Owned; }

TSelection::TOwner TSelection::Owner(TWindowId* window) {
  TImpl& x = *FImpl;
  TReply<xcb_get_selection_owner_reply_t> reply(
      xcb_get_selection_owner_reply(x.C, xcb_get_selection_owner(x.C, x.Selection), nullptr));
  if (!reply) {
    // No answer (the connection is gone): nothing is known of another owner.
    if (window) *window = x.Owned ? x.Window : xcb_window_t{XCB_WINDOW_NONE};
    return x.Owned ? TOwner::This : TOwner::None;
  }
  const xcb_window_t owner = reply->owner;
  if (window) *window = owner;
  if (owner == x.Window) return TOwner::This;
  // Taken from us: the clear event may still be on its way.
  if (x.Owned) x.Lose();
  return owner == XCB_WINDOW_NONE ? TOwner::None : TOwner::Other;
}

std::vector<std::string> TSelection::Targets() {
  const TFetched answer = Fetch("TARGETS");
  if (answer.Result != TResult::Ok) return {};
  std::vector<xcb_atom_t> atoms(answer.Data.Bytes.size() / sizeof(xcb_atom_t));
  if (!atoms.empty()) std::memcpy(atoms.data(), answer.Data.Bytes.data(), atoms.size() * sizeof(xcb_atom_t));
  std::erase(atoms, xcb_atom_t{XCB_ATOM_NONE});
  return FImpl->NamesOf(atoms);
}

namespace {

std::string Seconds(TClock::duration d) {
  const long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace

TSelection::TFetched TSelection::Fetch(const std::string& target) {
  TImpl& x = *FImpl;
  TFetched out;
  const xcb_atom_t targetAtom = x.AtomOf(target);
  if (targetAtom == XCB_ATOM_NONE) return out;
  const auto started = TClock::now();
  const auto deadline = started + std::chrono::milliseconds(x.DeadlineMs);
  // Each answer is awaited at most Timeout(), the whole read at most Deadline().
  bool untilDeadline = false;  // the wait under way ends at the deadline rather than the timeout
  auto answerBy = [&] {
    const auto timeout = TClock::now() + std::chrono::milliseconds(x.TimeoutMs);
    untilDeadline = timeout >= deadline;
    return untilDeadline ? deadline : timeout;
  };
  auto fail = [&](TImpl::TWaitEnd end, TResult result) {
    out.Result = result;
    switch (end) {
      case TImpl::TWaitEnd::TimedOut:
        out.Failure = untilDeadline
                          ? "the program that owns it did not send all its data within " + Seconds(deadline - started)
                          : "the program that owns it did not answer within " + Seconds(std::chrono::milliseconds(x.TimeoutMs));
        break;
      case TImpl::TWaitEnd::GivenUp: out.Failure = "the wait for the program that owns it was given up"; break;
      case TImpl::TWaitEnd::Broken: out.Failure = "the connection to the X server was lost"; break;
      case TImpl::TWaitEnd::Matched: break;
    }
    return out;
  };
  const xcb_atom_t property = x.Properties[x.Reads++ % std::size(x.Properties)];
  xcb_delete_property(x.C, x.Window, property);
  xcb_convert_selection(x.C, x.Window, x.Selection, targetAtom, property, XCB_CURRENT_TIME);
  xcb_atom_t answered = XCB_ATOM_NONE;
  const TImpl::TWaitEnd notified = x.Await(
      [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
        const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
        if (n.requestor != x.Window || n.selection != x.Selection || n.target != targetAtom) return false;
        if (n.property != property && n.property != XCB_ATOM_NONE) return false;  // an earlier read's
        answered = n.property;
        return true;
      },
      *this, answerBy());
  if (notified != TImpl::TWaitEnd::Matched) return fail(notified, TResult::NoAnswer);
  out.Result = TResult::Refused;
  if (answered == XCB_ATOM_NONE) return out;
  std::optional<TProperty> first = x.ReadProperty(answered);
  if (!first) return out;
  if (first->Type == x.Incr) {
    // Reading the size deleted the property, which asks the owner for the first piece. Pieces that
    // come too slowly end the read: after the first Timeout() the data must have come at
    // MinimumRate() on average, and the whole read ends at Deadline().
    first->Bytes.clear();
    const auto pieces = TClock::now();
    for (;;) {
      const TImpl::TWaitEnd arrived = x.Await(
          [&](const xcb_generic_event_t& e) {
            if ((e.response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
            const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(e);
            return p.window == x.Window && p.atom == answered && p.state == XCB_PROPERTY_NEW_VALUE;
          },
          *this, answerBy());
      if (arrived != TImpl::TWaitEnd::Matched) return fail(arrived, TResult::NoAnswer);
      std::optional<TProperty> piece = x.ReadProperty(answered);
      if (!piece || first->Bytes.size() + piece->Bytes.size() > kMaxIncoming) return out;
      if (piece->Bytes.empty()) break;
      first->Type = piece->Type;
      first->Bytes += piece->Bytes;
      const auto elapsed = TClock::now() - pieces;
      const double seconds = std::chrono::duration<double>(elapsed).count();
      if (elapsed > std::chrono::milliseconds(x.TimeoutMs) &&
          static_cast<double>(first->Bytes.size()) < seconds * x.MinimumRate) {
        out.Result = TResult::NoAnswer;
        out.Failure = "the program that owns it sent " + std::to_string(first->Bytes.size()) + " bytes in " +
                      Seconds(elapsed) + ", slower than " + std::to_string(x.MinimumRate) + " bytes a second";
        return out;
      }
    }
  }
  out.Result = TResult::Ok;
  out.Data = TData{x.NameOf(first->Type), std::move(first->Bytes)};
  return out;
}

int TSelection::Timeout() const { return FImpl->TimeoutMs; }
void TSelection::SetTimeout(int milliseconds) { FImpl->TimeoutMs = std::max(1, milliseconds); }
int TSelection::Deadline() const { return FImpl->DeadlineMs; }
void TSelection::SetDeadline(int milliseconds) { FImpl->DeadlineMs = std::max(1, milliseconds); }
int TSelection::MinimumRate() const { return FImpl->MinimumRate; }
void TSelection::SetMinimumRate(int bytesPerSecond) { FImpl->MinimumRate = std::max(0, bytesPerSecond); }

bool TSelection::HandleEvent(const xcb_generic_event_t& event) {
  TImpl& x = *FImpl;
  switch (event.response_type & 0x7F) {
    case XCB_SELECTION_REQUEST: {
      const auto& r = reinterpret_cast<const xcb_selection_request_event_t&>(event);
      if (r.owner != x.Window) return false;
      x.Prune();
      x.Answer(r);
      return true;
    }
    case XCB_SELECTION_CLEAR: {
      const auto& c = reinterpret_cast<const xcb_selection_clear_event_t&>(event);
      if (c.owner != x.Window) return false;
      // A clear from before our latest taking of the selection is stale.
      const bool stale = x.OwnedSince != XCB_CURRENT_TIME && c.time != XCB_CURRENT_TIME && c.time < x.OwnedSince;
      if (x.Owned && c.selection == x.Selection && !stale) x.Lose();
      return true;
    }
    case XCB_SELECTION_NOTIFY:
      // An answer that came after its reader gave up.
      return reinterpret_cast<const xcb_selection_notify_event_t&>(event).requestor == x.Window;
    case XCB_PROPERTY_NOTIFY: return x.OnPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
    default: return false;
  }
}

}  // namespace ZelPlatform::XWindows
