// TSelection: this program's side of one X selection (CLIPBOARD) on a connection, by the
// inter-client conventions: owning it with a list of targets whose data are made only when a
// requestor asks, and reading the targets and data of another owner. Data larger than one
// property change of the core maximum request size go in pieces (INCR) both ways.
//
// Serving happens in the connection's event loop, one event at a time, so a requestor that stops
// reading holds nothing up (its transfer is dropped after a while). Reading waits for the owner's
// answers at most Timeout() for each and Deadline() for the whole read, and gives up data in
// pieces that come slower than MinimumRate(); every other event read meanwhile is handed back to
// the loop, and the connection's OnWait may handle the windows' own ones or give the read up.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XWindows.hpp"

namespace ZelPlatform::XWindows {

class TSelection {
 public:
  // Data of one target: the name of its type (the target itself for "image/png", "UTF8_STRING",
  // "STRING" for Latin-1 text, ...) and its bytes, of 8-bit format.
  struct TData {
    std::string Type;
    std::string Bytes;
  };
  // Makes the data of an offered target when a requestor asks; nullopt refuses it.
  using TRenderer = std::function<std::optional<TData>(const std::string& target)>;

  enum class TOwner { None, This, Other };
  enum class TResult { Ok, Refused, NoAnswer };
  struct TFetched {
    TResult Result = TResult::NoAnswer;
    TData Data;
    std::string Failure;  // NoAnswer: why ("" when the target is not known to the server)
  };

  TSelection(TConnection& connection, const std::string& name);
  ~TSelection();
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;

  // Makes this program the owner, offering `targets` (TARGETS, TIMESTAMP and MULTIPLE answered
  // besides).
  // False when the server did not give it.
  bool Own(std::vector<std::string> targets, TRenderer render);
  bool Owned() const;
  // Called when another client takes the selection from this program.
  std::function<void()> OnLost;

  // Who owns the selection now, by asking the server (a loss not yet reported is reported first),
  // and the owner's window.
  TOwner Owner(TWindowId* window = nullptr);
  // The targets another owner offers (empty when it offers none or does not answer).
  std::vector<std::string> Targets();
  // The data of one target of another owner.
  TFetched Fetch(const std::string& target);

  // How long reading waits for each answer of the owner, in milliseconds (default 3000).
  int Timeout() const;
  void SetTimeout(int milliseconds);
  // How long one read may take as a whole, in milliseconds (default 30000).
  int Deadline() const;
  void SetDeadline(int milliseconds);
  // Data in pieces must have come at this many bytes a second on average once Timeout() has passed
  // since the first piece was asked for (default 16384; 0: any rate).
  int MinimumRate() const;
  void SetMinimumRate(int bytesPerSecond);

  // Handles an event of the selection (requests, clears, notifications on its window or on a
  // requestor's window while data go to it in pieces); false for any other event.
  bool HandleEvent(const xcb_generic_event_t& event);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace ZelPlatform::XWindows
