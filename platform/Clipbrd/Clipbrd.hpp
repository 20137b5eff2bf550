// Clipbrd: the clipboard object over the system clipboard (UserClipboard.hpp).
//
// Pictures go to the clipboard as copies that the clipboard owns, so they outlive their source: a
// bitmap as CF_BITMAP (a device-dependent bitmap of its own depth), CF_PALETTE (when it has a
// palette) and CF_DIB (a packed DIB: header, colour table and rows in one global block); a metafile
// as CF_ENHMETAFILE (its palette, if any, is recorded in it). A picture or graphic that is empty
// empties the clipboard. A picture (or a bitmap or metafile) assigned from the clipboard takes a
// copy of the first picture format in the clipboard's order: CF_BITMAP (with CF_PALETTE),
// CF_ENHMETAFILE or CF_DIB.
#pragma once

#include <string>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "SysUtils.hpp"
#include "UserClipboard.hpp"

namespace ZelPlatform::Clipbrd {

using SysUtils::Word;

// The system clipboard cannot be opened: "Cannot open clipboard".
class EClipboardException : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

class TClipboard : public Classes::TPersistent {
 public:
  TClipboard() = default;
  ~TClipboard() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Nested: only the outermost Open opens the system clipboard and the matching Close closes it.
  // Within one outermost Open, the first thing put on the clipboard empties it, later ones add.
  void Open();
  void Close();
  // Frees everything the clipboard holds.
  void Clear();
  bool HasFormat(Word format) const;
  int FormatCount() const;
  // The format at `index` in the clipboard's order; EListError outside 0 .. FormatCount() - 1.
  Word Formats(int index);

  // CF_TEXT: the text up to its first zero byte ("" when the clipboard holds no text).
  std::string AsText();
  void SetAsText(const std::string& value);
  // The data of a format, still the clipboard's (0 when it has none).
  Windows::HANDLE GetAsHandle(Word format);
  // Puts `value` on the clipboard, which owns it from then on; EClipboardException when the
  // clipboard refuses it (the caller keeps it then).
  void SetAsHandle(Word format, Windows::HANDLE value);

  // From a TPicture or a TGraphic (a copy; see above). Other graphic classes than bitmaps and
  // metafiles raise EInvalidGraphic and leave the clipboard as it was.
  void Assign(const Classes::TPersistent* source) override;

 protected:
  // To a TPicture, TBitmap or TMetafile; EInvalidGraphic "The clipboard holds no picture" when
  // it holds none of the picture formats.
  void AssignTo(Classes::TPersistent* dest) const override;

 private:
  void AssignGraphic(const Graphics::TGraphic* graphic);
  void AssignToPicture(Graphics::TPicture* picture);
  // Empties the clipboard before the first addition of an outermost Open.
  void Adding();

  int FOpenRefCount = 0;
  bool FEmptied = false;
};

// The process's clipboard object, made on first use.
TClipboard* Clipboard();

}  // namespace ZelPlatform::Clipbrd
