// Graphics: the graphic classes over the device layer. Brushes, pens and fonts; the canvas that draws
// with them on a device context; the graphic objects (device-dependent bitmaps, enhanced metafiles,
// icons) with their file formats; and the picture that holds any one of them, with the registry of
// file formats that chooses a graphic class by file extension.
//
// Ownership: a graphic owns every GDI object it holds. TBitmap::SetHandle and TBitmap::SetPalette
// take the handle given and release the one held before; ReleaseHandle and ReleasePalette hand the
// handle back to the caller. A canvas never owns the device context it draws on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BitmapFile.hpp"
#include "Classes.hpp"
#include "Gdi.hpp"
#include "Metafile.hpp"
#include "SysUtils.hpp"
#include "WinTypes.hpp"

namespace ZelPlatform::Graphics {

using SysUtils::Byte;
using SysUtils::Cardinal;
using SysUtils::Integer;
using Windows::HBITMAP;
using Windows::HBRUSH;
using Windows::HDC;
using Windows::HENHMETAFILE;
using Windows::HFONT;
using Windows::HGDIOBJ;
using Windows::HPALETTE;
using Windows::HPEN;

// An operation that the object's state does not allow (a canvas without a device, resizing an icon).
class EInvalidGraphicOperation : public SysUtils::Exception {
 public:
  using SysUtils::Exception::Exception;
};

// A coordinate or extent worked out in 64 bits, kept within the 32-bit range: geometry of controls
// far out or far apart saturates instead of overflowing.
inline Integer ClampToInteger(SysUtils::Int64 value) {
  return static_cast<Integer>(std::clamp<SysUtils::Int64>(value, INT32_MIN, INT32_MAX));
}

struct TPoint {
  Integer X = 0;
  Integer Y = 0;
  bool operator==(const TPoint&) const = default;
};
struct TRect {
  Integer Left = 0;
  Integer Top = 0;
  Integer Right = 0;
  Integer Bottom = 0;
  Integer Width() const { return ClampToInteger(SysUtils::Int64{Right} - Left); }
  Integer Height() const { return ClampToInteger(SysUtils::Int64{Bottom} - Top); }
  bool operator==(const TRect&) const = default;
};
inline TPoint Point(Integer x, Integer y) { return TPoint{x, y}; }
inline TRect Rect(Integer left, Integer top, Integer right, Integer bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(Integer left, Integer top, Integer width, Integer height) {
  return TRect{left, top, ClampToInteger(SysUtils::Int64{left} + width), ClampToInteger(SysUtils::Int64{top} + height)};
}

// A colour: 0x00BBGGRR, the layout of a COLORREF.
using TColor = Integer;
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
// No colour: a property that takes the colour of something else.
constexpr TColor clNone = 0x1FFFFFFF;

class TCanvas;
class TGraphic;
class TPicture;

// ---------------------------------------------------------------------------------------------
// Brushes, pens and fonts. Each creates its GDI object when Handle is first read and deletes it when
// a property changes (after OnChange has run, so that a canvas can deselect it first) or when it is
// destroyed.

class TGraphicsObject : public Classes::TPersistent {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  ~TGraphicsObject() override;
  bool HandleAllocated() const { return FHandle != 0; }

  Classes::TNotifyEvent OnChange;

 protected:
  // Drops the handle (deleted after OnChange) so that the next Handle read makes a new one.
  void Changed();
  HGDIOBJ FHandle = 0;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle value);
  HBRUSH Handle();
  void Assign(const Classes::TPersistent* source) override;

 private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };

class TPen : public TGraphicsObject {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer value);  // values below 1 become 1
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle value);
  HPEN Handle();
  void Assign(const Classes::TPersistent* source) override;

 private:
  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = psSolid;
};

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

class TFont : public TGraphicsObject {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value);
  // The size in points; the height in pixels at the display's resolution is negative (character height).
  Integer Size() const { return FSize; }
  void SetSize(Integer value);
  Integer Height() const;
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles value);
  HFONT Handle();
  void Assign(const Classes::TPersistent* source) override;

 private:
  std::string FName = "Sans Serif";
  Integer FSize = 8;
  TColor FColor = clBlack;
  TFontStyles FStyle = 0;
};

// ---------------------------------------------------------------------------------------------
// TCanvas: drawing with a brush, a pen and a font on a device context. The canvas selects its
// objects into the context when a drawing operation needs them and selects the context's own objects
// back when the context is taken away (SetHandle) or the canvas is destroyed.

class TCanvas : public Classes::TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // The device context; a canvas that has none and cannot make one raises EInvalidGraphicOperation
  // "Canvas does not allow drawing".
  HDC Handle();
  // Draws on `value` from now on (not owned); 0 detaches the canvas.
  void SetHandle(HDC value);
  bool HandleAllocated() const { return FHandle != 0; }

  TBrush* Brush() const { return FBrush.get(); }
  TPen* Pen() const { return FPen.get(); }
  TFont* Font() const { return FFont.get(); }
  TPoint PenPos();
  void SetPenPos(TPoint value) { MoveTo(value.X, value.Y); }

  void FillRect(const TRect& rect);  // with the brush, no outline
  void Rectangle(Integer x1, Integer y1, Integer x2, Integer y2);
  void Rectangle(const TRect& rect) { Rectangle(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void Ellipse(Integer x1, Integer y1, Integer x2, Integer y2);
  void Ellipse(const TRect& rect) { Ellipse(rect.Left, rect.Top, rect.Right, rect.Bottom); }
  void Polygon(const std::vector<TPoint>& points);
  void Polyline(const std::vector<TPoint>& points);
  void MoveTo(Integer x, Integer y);
  void LineTo(Integer x, Integer y);
  // Text in the font's colour; the background filled with the brush unless its style is bsClear.
  void TextOut(Integer x, Integer y, const std::string& text);
  Integer TextWidth(const std::string& text);
  Integer TextHeight(const std::string& text);
  // Draws a graphic at its own size, or stretched into `rect`. An empty or null graphic draws nothing.
  void Draw(Integer x, Integer y, TGraphic* graphic);
  void StretchDraw(const TRect& rect, TGraphic* graphic);
  // Copies `source` of another canvas into `dest` of this one (SRCCOPY, stretched as needed).
  void CopyRect(const TRect& dest, TCanvas* canvas, const TRect& source);
  // The colour of a pixel (-1 outside the surface), and setting one.
  TColor Pixels(Integer x, Integer y);
  void SetPixels(Integer x, Integer y, TColor color);

  // OnChanging before and OnChange after each drawing operation.
  Classes::TNotifyEvent OnChange;
  Classes::TNotifyEvent OnChanging;

 protected:
  // Called when a drawing operation finds no handle; descendants make one and call SetHandle.
  virtual void CreateHandle() {}
  void Changing();
  void Changed();

 private:
  enum : unsigned { csPen = 1, csBrush = 2, csFont = 4 };
  void RequiredState(unsigned state);
  void DeselectObjects();
  void ObjectChanged(TObject* sender);

  HDC FHandle = 0;
  unsigned FState = 0;
  HGDIOBJ FOldPen = 0;
  HGDIOBJ FOldBrush = 0;
  HGDIOBJ FOldFont = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

// ---------------------------------------------------------------------------------------------
// TGraphic: the abstract graphic with its size, file operations and notifications.

enum TProgressStage { psStarting, psRunning, psEnding };

using TProgressEvent = Classes::TEvent<void(Classes::TObject* Sender, TProgressStage Stage, Byte PercentDone,
                                            bool RedrawNow, const TRect& R, const std::string& Msg)>;

class TGraphic : public Classes::TPersistent {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  virtual bool Empty() const = 0;
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  virtual void SetWidth(Integer value) = 0;
  virtual void SetHeight(Integer value) = 0;
  virtual HPALETTE Palette() const { return 0; }
  virtual void SetPalette(HPALETTE /*value*/) {}
  bool Modified() const { return FModified; }
  void SetModified(bool value);

  // Opens the file read-only and calls LoadFromStream.
  virtual void LoadFromFile(const std::string& fileName);
  // Calls SaveToStream on a TReplacingFileStream: the file is replaced only by a save that succeeds.
  virtual void SaveToFile(const std::string& fileName);
  virtual void LoadFromStream(Classes::TStream* stream) = 0;
  virtual void SaveToStream(Classes::TStream* stream) = 0;

  // A new, empty graphic of this object's class (of the nearest class that overrides this). A
  // picture copying a graphic prefers the maker registered for the graphic's exact class.
  virtual TGraphic* NewInstance() const = 0;

  Classes::TNotifyEvent OnChange;
  TProgressEvent OnProgress;

 protected:
  // Marks the graphic modified and calls OnChange.
  virtual void Changed(Classes::TObject* sender);
  // Passes a progress notification to OnProgress.
  virtual void Progress(Classes::TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg);
  // Draws the graphic stretched into `rect` of the canvas.
  virtual void Draw(TCanvas* canvas, const TRect& rect) = 0;

  friend class TCanvas;
  friend class TPicture;

 private:
  bool FModified = false;
};

// ---------------------------------------------------------------------------------------------
// TBitmap: a device-dependent bitmap and its logical palette.
//
// Width and Height changes make a new bitmap in the display's format (or monochrome for a monochrome
// bitmap) and keep the pixels that still fit. LoadFromStream reads a Windows bitmap file; the image
// keeps the file's depth when a bitmap of that depth shows its colours exactly, and true colour
// otherwise; files of 8 bits or less give a palette of their colour table. SaveToStream writes the
// bitmap's own depth (for a bitmap loaded from a file, the file's depth) with its palette's colours.

class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // Reading the handle ends drawing through the canvas' memory context (the canvas makes a new one
  // when it is used again), so that the caller may select the bitmap into a context of its own.
  HBITMAP Handle();
  bool HandleAllocated() const { return FHandle != 0; }
  // Takes ownership of `value` (a bitmap handle or 0) and deletes the bitmap held before; the palette
  // is kept. A handle that another TBitmap owns is copied instead, so that no handle has two owners.
  // Raises EInvalidGraphic for a handle that is not a bitmap.
  void SetHandle(HBITMAP value);
  // Hands the bitmap to the caller; the TBitmap becomes empty (the palette is kept).
  HBITMAP ReleaseHandle();
  HPALETTE Palette() const override { return FPalette; }
  // Takes ownership of `value` (a palette handle or 0) and deletes the palette held before; a
  // palette that another TBitmap owns is copied instead.
  void SetPalette(HPALETTE value) override;
  HPALETTE ReleasePalette();

  bool Empty() const override { return FHandle == 0; }
  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  void SetWidth(Integer value) override;
  void SetHeight(Integer value) override;
  // The bits per pixel of the image (0 when empty).
  Integer BitCount() const;
  bool Monochrome() const { return BitCount() == 1; }
  void SetMonochrome(bool value);

  TCanvas* Canvas();
  // Gives up the canvas' memory context; the image stays.
  void Dormant();
  // Nothing is held apart from the device-dependent bitmap, so there is nothing to free.
  void FreeImage() {}

  // From a TBitmap (a copy with handles of its own), a TPicture holding a bitmap, or null (empty).
  void Assign(const Classes::TPersistent* source) override;
  void LoadFromStream(Classes::TStream* stream) override;
  void SaveToStream(Classes::TStream* stream) override;
  TGraphic* NewInstance() const override { return new TBitmap(); }

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;

 private:
  friend class TBitmapCanvas;
  void Resize(Integer width, Integer height, bool monochrome);
  // Own `value` in place of the handle held, which is deleted.
  void TakeImage(HBITMAP value);
  void TakePalette(HPALETTE value);
  bool OwnedElsewhere(HGDIOBJ handle) const;
  void FreeContext();
  void CanvasChanged(Classes::TObject* sender);

  HBITMAP FHandle = 0;
  HPALETTE FPalette = 0;
  Integer FWidth = 0;
  Integer FHeight = 0;
  Integer FFileDepth = 0;  // the depth of the file the image came from; 0: the handle's own
  std::unique_ptr<TCanvas> FCanvas;
};

// ---------------------------------------------------------------------------------------------
// TMetafile: an enhanced metafile. Width and Height are pixels at the display's resolution;
// MMWidth and MMHeight the picture frame in .01 millimetres.

class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  HENHMETAFILE Handle() const { return FHandle; }
  bool HandleAllocated() const { return FHandle != 0; }
  // Takes ownership of `value` (an enhanced metafile or 0) and deletes the one held before; the
  // size and palette are read from its header. Raises EInvalidGraphic for a handle that is not one.
  void SetHandle(HENHMETAFILE value);
  HENHMETAFILE ReleaseHandle();

  bool Empty() const override { return FHandle == 0; }
  Integer Width() const override;
  Integer Height() const override;
  void SetWidth(Integer value) override;
  void SetHeight(Integer value) override;
  Integer MMWidth() const { return FMMWidth; }
  Integer MMHeight() const { return FMMHeight; }
  void SetMMWidth(Integer value);
  void SetMMHeight(Integer value);
  // The palette recorded in the metafile (0 when it has none); owned by the metafile.
  HPALETTE Palette() const override { return FPalette; }
  void SetPalette(HPALETTE value) override;  // takes ownership

  void Clear();
  void Assign(const Classes::TPersistent* source) override;
  // The EMF file format; a malformed file raises EInvalidGraphic.
  void LoadFromStream(Classes::TStream* stream) override;
  void SaveToStream(Classes::TStream* stream) override;
  TGraphic* NewInstance() const override { return new TMetafile(); }

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;

 private:
  void ReadHeader();
  HENHMETAFILE FHandle = 0;
  HPALETTE FPalette = 0;
  Integer FMMWidth = 0;
  Integer FMMHeight = 0;
};

// Records drawing into a metafile: the canvas draws on a metafile recording context; destroying
// the canvas closes the recording and hands the result to the metafile (replacing what it held).
// The frame is the metafile's MMWidth x MMHeight when both are set, else the bounds of the drawing.
class TMetafileCanvas : public TCanvas {
 public:
  TMetafileCanvas(TMetafile* metafile, HDC referenceDevice);
  TMetafileCanvas(TMetafile* metafile, HDC referenceDevice, const std::string& creatorName,
                  const std::string& description);
  ~TMetafileCanvas() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

 private:
  TMetafile* FMetafile;
  HDC FRecording = 0;
};

// ---------------------------------------------------------------------------------------------
// TIcon: an icon held as the bytes of a .ico file. Width and Height are those of its first image.
// Drawing renders the first image through its masks when it is stored as a bitmap (images stored in
// other formats draw nothing).

class TIcon : public TGraphic {
 public:
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  bool Empty() const override { return FData.empty(); }
  Integer Width() const override { return FWidth; }
  Integer Height() const override { return FHeight; }
  // An icon's size is that of its image: EInvalidGraphicOperation "Cannot change the size of an icon".
  void SetWidth(Integer value) override;
  void SetHeight(Integer value) override;
  Integer ImageCount() const { return FCount; }

  void Assign(const Classes::TPersistent* source) override;
  // A malformed icon file raises EInvalidGraphic "Icon image is not valid" with the reason.
  void LoadFromStream(Classes::TStream* stream) override;
  void SaveToStream(Classes::TStream* stream) override;
  TGraphic* NewInstance() const override { return new TIcon(); }

 protected:
  void Draw(TCanvas* canvas, const TRect& rect) override;

 private:
  void Parse(std::vector<std::uint8_t> data);
  std::vector<std::uint8_t> FData;
  Integer FWidth = 0;
  Integer FHeight = 0;
  Integer FCount = 0;
  // The first image: its offset and size in FData.
  std::uint32_t FImageOffset = 0;
  std::uint32_t FImageSize = 0;
};

// ---------------------------------------------------------------------------------------------
// TPicture: holds one graphic of any class, and the registry of file formats.

// A graphic class: its identity and how to make an empty instance.
struct TGraphicClass {
  const Classes::TClassInfo* Info = nullptr;
  std::function<TGraphic*()> Create;
};
template <class T>
TGraphicClass GraphicClassOf() {
  return TGraphicClass{T::StaticClassInfo(), [] { return static_cast<TGraphic*>(new T()); }};
}

struct TFileFormat {
  std::string Extension;  // without the period, as registered
  std::string Description;
  TGraphicClass GraphicClass;
};

class TPicture : public Classes::TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  // The graphic held (owned), or null.
  TGraphic* Graphic() const { return FGraphic.get(); }
  // Holds a copy of `value` (of the same class), or nothing for null.
  void SetGraphic(TGraphic* value);
  // The bitmap held; when the picture holds no graphic or one of another class, that graphic is
  // freed and an empty bitmap takes its place. The same for Metafile and Icon.
  TBitmap* Bitmap();
  TMetafile* Metafile();
  TIcon* Icon();
  void SetBitmap(TBitmap* value) { SetGraphic(value); }
  // Holds `value` itself (not a copy) from now on, as SetGraphic would hold its copy: one change
  // notification, and the graphic held before is freed. For a caller that made the graphic only to
  // hand it over, this saves copying its pixels.
  void AdoptGraphic(std::unique_ptr<TGraphic> value) { Take(value.release()); }
  void SetMetafile(TMetafile* value) { SetGraphic(value); }
  void SetIcon(TIcon* value) { SetGraphic(value); }
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // From a picture (a copy of its graphic), a graphic (a copy) or null (nothing held).
  void Assign(const Classes::TPersistent* source) override;
  // Makes a graphic of the class registered for the file's extension and loads the file into it;
  // an unknown extension raises EInvalidGraphic "Unknown picture file extension (.ext)". The
  // picture keeps what it held when loading fails.
  void LoadFromFile(const std::string& fileName);
  // Saves the graphic held (nothing is written when the picture is empty).
  void SaveToFile(const std::string& fileName);

  Classes::TNotifyEvent OnChange;
  TProgressEvent OnProgress;

  // The registry. Extensions are compared without regard to case; a later registration of an
  // extension comes before earlier ones when a file is loaded.
  static void RegisterFileFormat(const std::string& extension, const std::string& description,
                                 const TGraphicClass& graphicClass);
  template <class T>
  static void RegisterFileFormat(const std::string& extension, const std::string& description) {
    RegisterFileFormat(extension, description, GraphicClassOf<T>());
  }
  // Removes every registration of the class.
  static void UnregisterGraphicClass(const Classes::TClassInfo* graphicClass);
  template <class T>
  static void UnregisterGraphicClass() {
    UnregisterGraphicClass(T::StaticClassInfo());
  }
  // The registered formats in registration order.
  static std::vector<TFileFormat> FileFormats();
  // A file dialog filter of the formats whose class is `graphicClass` or a descendant (null: all):
  // "All (*.a;*.b)|*.a;*.b|Desc A (*.a)|*.a|Desc B (*.b)|*.b".
  static std::string GraphicFilter(const Classes::TClassInfo* graphicClass = nullptr);
  // The class registered for an extension (with or without its period), or null.
  static const TFileFormat* FindFormat(const std::string& extension);

 protected:
  void AssignTo(Classes::TPersistent* dest) const override;
  virtual void Changed(Classes::TObject* sender);
  virtual void Progress(Classes::TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg);

 private:
  template <class T>
  T* ForceType();
  void Take(TGraphic* graphic);  // owns it, hooks its events, frees the one held before
  void Hook(TGraphic* graphic);
  std::unique_ptr<TGraphic> FGraphic;
};

// The colour of a TColor as RGB (system colours are not used here, so this is the value itself).
inline Windows::COLORREF ColorToRGB(TColor color) { return static_cast<Windows::COLORREF>(color) & 0x03FFFFFF; }

}  // namespace ZelPlatform::Graphics

#include "PngImage.hpp"
