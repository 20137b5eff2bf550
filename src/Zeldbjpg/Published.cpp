// TDBJPEGImage's class identity, published properties (after the image's, in their order) and
// message map.
#include "Zeldbjpg.hpp"

using namespace ZelPlatform;

namespace Zeldbjpg {

using Classes::TClassInfo;

namespace {

// The casts are unchecked, so the accessors below may only be given a TDBJPEGImage or a
// descendant. The const overload serves the getters, the other one the setters.
const TDBJPEGImage& Self(const TObject& o) { return static_cast<const TDBJPEGImage&>(o); }
TDBJPEGImage& Self(TObject& o) { return static_cast<TDBJPEGImage&>(o); }

// Where a property has a last argument after its setter, that is its default, and it must agree
// with what the constructor sets. AutoDisplay gives true because the constructor sets FAutoDisplay
// to true; if only one of them changed, a form that leaves the value out would load with the wrong
// setting.
std::vector<Classes::TPropInfo> Properties() {
  return {
      Classes::BooleanProperty(
          "AutoDisplay", [](const TObject& o) { return Self(o).AutoDisplay(); },
          [](TObject& o, bool v) { Self(o).SetAutoDisplay(v); }, true),
      Classes::StringProperty(
          "DataField", [](const TObject& o) { return Self(o).GetDataField(); },
          [](TObject& o, const std::string& v) { Self(o).SetDataField(v); }, std::string()),
      Classes::ComponentProperty(
          "DataSource", [](const TObject& o) -> TComponent* { return Self(o).GetDataSource(); },
          [](TObject& o, TComponent* c) { Self(o).SetDataSource(Classes::As<TDataSource>(c)); }),
      // No stored default: always written.
      Classes::BooleanProperty(
          "ReadOnly", [](const TObject& o) { return Self(o).GetReadOnly(); },
          [](TObject& o, bool v) { Self(o).SetReadOnly(v); }),
      Classes::ComponentProperty(
          "JPEGCompressor", [](const TObject& o) -> TComponent* { return Self(o).JPEGCompressor(); },
          [](TObject& o, TComponent* c) { Self(o).SetJPEGCompressor(Classes::As<TJPEGFileCompressor>(c)); }),
      Classes::ComponentProperty(
          "JPEGDecompressor", [](const TObject& o) -> TComponent* { return Self(o).JPEGDecompressor(); },
          [](TObject& o, TComponent* c) { Self(o).SetJPEGDecompressor(Classes::As<TJPEGFileDecompressor>(c)); }),
      Classes::BooleanProperty(
          "AutoOrient", [](const TObject& o) { return Self(o).AutoOrient(); },
          [](TObject& o, bool v) { Self(o).SetAutoOrient(v); }, false),
  };
}

}  // namespace

const TClassInfo* TDBJPEGImage::StaticClassInfo() {
  // Built on the first call and kept until the program ends, so the pointer stays valid and is the
  // same each time. Being local to the function, it is ready even when the registration below asks
  // for it during static initialization, whatever order the units are initialized in.
  static const TClassInfo info{"TDBJPEGImage",
                               ExtCtrls::TImage::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TDBJPEGImage(owner); },
                               Properties(),
                               {}};
  return &info;
}

// Adds the three clipboard messages to the image's own map. Their handlers call the same methods
// as program code does, so the edit checks apply here too: WM_CUT on a read-only control still
// copies the picture but leaves it in place.
const Controls::TMessageMap* TDBJPEGImage::StaticMessageMap() {
  static const Controls::TMessageMap map{ExtCtrls::TImage::StaticMessageMap(),
                                         {Controls::MessageHandler(Windows::WM_CUT, &TDBJPEGImage::WMCut),
                                          Controls::MessageHandler(Windows::WM_COPY, &TDBJPEGImage::WMCopy),
                                          Controls::MessageHandler(Windows::WM_PASTE, &TDBJPEGImage::WMPaste)}};
  return &map;
}

namespace {
// The form reader finds the control by its class name.
const bool registered = (Classes::RegisterClass(TDBJPEGImage::StaticClassInfo()), true);
}  // namespace

}  // namespace Zeldbjpg
