// The class identities of the stream and file components and the properties the file components
// publish, in the order the form designer shows and stores them.
#include "Zeljpeg.hpp"

using namespace ZelPlatform;

namespace Zeljpeg {

using namespace Classes;

namespace {

// The cast is to a reference, so an object that is not a C raises std::bad_cast instead of
// yielding a null to test. The setters below use this overload.
template <class C>
C& Self(TObject& o) {
  return dynamic_cast<C&>(o);
}
// The getters receive a const TObject&, so they resolve to this overload and cannot change the
// component they read.
template <class C>
const C& Self(const TObject& o) {
  return dynamic_cast<const C&>(o);
}

// The base's properties, published first by both file components.
template <class C>
void AddBaseProperties(std::vector<TPropInfo>& props) {
  // The nullptr stands where the other properties pass a setter: the count comes from the codec's
  // work and is only read.
  props.push_back(IntegerProperty(
      "Warnings", [](const TObject& o) { return Int64{Self<C>(o).Warnings()}; }, nullptr));
  // Writes go through SetTraceLevel because the level belongs to the codec and TJPEGBase has no
  // field for it.
  props.push_back(IntegerProperty(
      "Trace_Level", [](const TObject& o) { return Int64{Self<C>(o).Trace_Level()}; },
      [](TObject& o, Int64 v) { Self<C>(o).SetTraceLevel(static_cast<Integer>(v)); }));
  props.push_back(IntegerProperty(
      "PercentDone", [](const TObject& o) { return Int64{Self<C>(o).PercentDone()}; }, nullptr));
}

// FIELD is pasted in as a member name, so this works only for plain data members; a setting behind
// a getter and setter needs a written-out BooleanProperty. The lambdas capture nothing, since C
// and FIELD are fixed at compile time. DEF is the declared default, or std::nullopt to declare
// none.
#define ZEL_BOOL_FIELD(C, NAME, FIELD, DEF)                                       \
  BooleanProperty(                                                                \
      NAME, [](const TObject& o) { return static_cast<bool>(Self<C>(o).FIELD); }, \
      [](TObject& o, bool v) { Self<C>(o).FIELD = v; }, DEF)

std::vector<TPropInfo> FileDecompressorProperties() {
  using C = TJPEGFileDecompressor;
  std::vector<TPropInfo> p;
  // C appears only inside the accessors, not in the parameter list, so it cannot be deduced and
  // must be named.
  AddBaseProperties<C>(p);
  // The declared default 64 repeats the field's initialiser in the class; change both together.
  // The same holds for the other defaults in this list.
  p.push_back(IntegerProperty(
      "ColoursIn8bitMode", [](const TObject& o) { return Int64{Self<C>(o).ColoursIn8bitMode}; },
      [](TObject& o, Int64 v) { Self<C>(o).ColoursIn8bitMode = static_cast<Integer>(v); }, Int64{64}));
  // The published name has a capital S here, while the compressor publishes GrayscaleOutput; each
  // follows its own class's member.
  p.push_back(ZEL_BOOL_FIELD(C, "GrayScaleOutput", GrayScaleOutput, std::nullopt));
  // The unary plus turns the captureless lambda into a plain function pointer. It returns a
  // reference to the event member, so one accessor serves for both reading and assigning the
  // handler.
  p.push_back(EventProperty<C, TJPEGCommentEvent>(
      "OnJPEGComment", +[](C& c) -> TJPEGCommentEvent& { return c.OnJPEGComment; }));
  p.push_back(EventProperty<C, TJPEGMarkerEvent>(
      "OnJPEGMarker", +[](C& c) -> TJPEGMarkerEvent& { return c.OnJPEGMarker; }));
  p.push_back(ZEL_BOOL_FIELD(C, "TwoPassQuantize", TwoPassQuantize, true));
  // An enumeration travels as an int, with the type information supplying its value names, so both
  // accessors cast between the two.
  p.push_back(EnumProperty(
      "DitherMode", Jpeglib::TypeInfoJ_DITHER_MODE(),
      [](const TObject& o) { return static_cast<int>(Self<C>(o).DitherMode); },
      [](TObject& o, int v) { Self<C>(o).DitherMode = static_cast<J_DITHER_MODE>(v); }, static_cast<int>(JDITHER_FS)));
  p.push_back(EnumProperty(
      "DCTMethod", Jpeglib::TypeInfoJ_DCT_METHOD(),
      [](const TObject& o) { return static_cast<int>(Self<C>(o).DCTMethod); },
      [](TObject& o, int v) { Self<C>(o).DCTMethod = static_cast<J_DCT_METHOD>(v); }, static_cast<int>(JDCT_ISLOW)));
  p.push_back(ZEL_BOOL_FIELD(C, "DoFancyUpSampling", DoFancyUpSampling, true));
  p.push_back(ZEL_BOOL_FIELD(C, "DoBlockSmoothing", DoBlockSmoothing, true));
  // This event and OnWarning are members of TJPEGBase, yet they are listed here and not in
  // AddBaseProperties, which would move them ahead of the component's own settings.
  p.push_back(EventProperty<C, TNotifyEvent>(
      "OnProgressReport", +[](C& c) -> TNotifyEvent& { return c.OnProgressReport; }));
  p.push_back(EventProperty<C, TWarningEvent>(
      "OnWarning", +[](C& c) -> TWarningEvent& { return c.OnWarning; }));
  return p;
}

// Two kinds of setting meet here: members of the component, and fields of the codec's compression
// object reached through the Getcinfo and Setcinfo pairs. The latter have no second copy in the
// component, so a write changes the codec object directly.
std::vector<TPropInfo> FileCompressorProperties() {
  using C = TJPEGFileCompressor;
  std::vector<TPropInfo> p;
  AddBaseProperties<C>(p);
  p.push_back(ZEL_BOOL_FIELD(C, "GrayscaleOutput", GrayscaleOutput, std::nullopt));
  p.push_back(StringProperty(
      "Comment", [](const TObject& o) { return Self<C>(o).Comment; },
      [](TObject& o, const std::string& v) { Self<C>(o).Comment = v; }));
  // The value is held in a private field, so access goes through the methods; 75 matches that
  // field's initialiser.
  p.push_back(IntegerProperty(
      "Quality", [](const TObject& o) { return Int64{Self<C>(o).Quality()}; },
      [](TObject& o, Int64 v) { Self<C>(o).SetQuality(static_cast<Integer>(v)); }, Int64{75}));
  p.push_back(FloatProperty(
      "InputGamma", [](const TObject& o) { return Self<C>(o).Getcinfoinput_gamma(); },
      [](TObject& o, double v) { Self<C>(o).Setcinfoinput_gamma(v); }));
  p.push_back(ZEL_BOOL_FIELD(C, "ProgressiveJPEG", ProgressiveJPEG, std::nullopt));
  // Unlike the decompressor's DCTMethod, this one lives in the codec object and declares no
  // default.
  p.push_back(EnumProperty(
      "DCTMethod", Jpeglib::TypeInfoJ_DCT_METHOD(),
      [](const TObject& o) { return static_cast<int>(Self<C>(o).Getcinfodct_method()); },
      [](TObject& o, int v) { Self<C>(o).Setcinfodct_method(static_cast<J_DCT_METHOD>(v)); }));
  p.push_back(BooleanProperty(
      "OptimizeCoding", [](const TObject& o) { return Self<C>(o).Getcinfooptimize_coding(); },
      [](TObject& o, bool v) { Self<C>(o).Setcinfooptimize_coding(v); }));
  // The std::nullopt is spelled out only to reach the last argument, which marks the value as an
  // unsigned Cardinal.
  p.push_back(IntegerProperty(
      "RestartInterval", [](const TObject& o) { return Int64{Self<C>(o).Getcinforestart_interval()}; },
      [](TObject& o, Int64 v) { Self<C>(o).Setcinforestart_interval(static_cast<Cardinal>(v)); }, std::nullopt,
      TIntegerType::itCardinal));
  p.push_back(IntegerProperty(
      "RestartInRows", [](const TObject& o) { return Int64{Self<C>(o).Getcinforestart_in_rows()}; },
      [](TObject& o, Int64 v) { Self<C>(o).Setcinforestart_in_rows(static_cast<Integer>(v)); }));
  p.push_back(IntegerProperty(
      "SmoothingFactor", [](const TObject& o) { return Int64{Self<C>(o).Getcinfosmoothing_factor()}; },
      [](TObject& o, Int64 v) { Self<C>(o).Setcinfosmoothing_factor(static_cast<Integer>(v)); }));
  p.push_back(BooleanProperty(
      "WriteJFIFHeader", [](const TObject& o) { return Self<C>(o).Getcinfowrite_JFIF_header(); },
      [](TObject& o, bool v) { Self<C>(o).Setcinfowrite_JFIF_header(v); }));
  // The cast keeps the low 8 bits, so 258 would arrive as 2; itByte declares the matching range of
  // 0 to 255.
  p.push_back(IntegerProperty(
      "DensityUnit", [](const TObject& o) { return Int64{Self<C>(o).Getcinfodensity_unit()}; },
      [](TObject& o, Int64 v) { Self<C>(o).Setcinfodensity_unit(static_cast<Byte>(v)); }, std::nullopt,
      TIntegerType::itByte));
  // A density needs 16 bits: 300 fits a Word, but cut to a Byte it would become 44.
  p.push_back(IntegerProperty(
      "X_Density", [](const TObject& o) { return Int64{Self<C>(o).GetcinfoX_density()}; },
      [](TObject& o, Int64 v) { Self<C>(o).SetcinfoX_density(static_cast<Word>(v)); }, std::nullopt,
      TIntegerType::itWord));
  // The compressor's accessor is spelled with a capital D, unlike GetcinfoX_density and the
  // decompressor's GetcinfoY_density.
  p.push_back(IntegerProperty(
      "Y_Density", [](const TObject& o) { return Int64{Self<C>(o).GetcinfoY_Density()}; },
      [](TObject& o, Int64 v) { Self<C>(o).SetcinfoY_Density(static_cast<Word>(v)); }, std::nullopt,
      TIntegerType::itWord));
  p.push_back(ZEL_BOOL_FIELD(C, "WriteAllTables", WriteAllTables, true));
  p.push_back(EventProperty<C, TNotifyEvent>(
      "OnProgressReport", +[](C& c) -> TNotifyEvent& { return c.OnProgressReport; }));
  p.push_back(EventProperty<C, TNotifyEvent>(
      "OnWriteMarkers", +[](C& c) -> TNotifyEvent& { return c.OnWriteMarkers; }));
  p.push_back(EventProperty<C, TWarningEvent>(
      "OnWarning", +[](C& c) -> TWarningEvent& { return c.OnWarning; }));
  // An addition, after the design's properties.
  p.push_back(EnumProperty(
      "Subsampling", TypeInfoTJPEGSubsampling(), [](const TObject& o) { return static_cast<int>(Self<C>(o).Subsampling); },
      [](TObject& o, int v) { Self<C>(o).Subsampling = static_cast<TJPEGSubsampling>(v); }, static_cast<int>(ss2x2)));
  return p;
}

#undef ZEL_BOOL_FIELD

}  // namespace

// The record is a function-local static: it is built once, on the first call, even when threads
// race, and its address then stays the same. Building it calls the parent's StaticClassInfo, so
// the parent's record exists first whatever the initialisation order of the source files.
const TClassInfo* TJPEGStreamDecompressor::StaticClassInfo() {
  static const TClassInfo info{"TJPEGStreamDecompressor",
                               TJPEGDecompressor::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TJPEGStreamDecompressor(owner); },
                               {},
                               {}};
  return &info;
}

// The property list is built once, with the record, and shared by every instance; the accessors
// therefore take the object as an argument.
const TClassInfo* TJPEGFileDecompressor::StaticClassInfo() {
  static const TClassInfo info{"TJPEGFileDecompressor",
                               TJPEGStreamDecompressor::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TJPEGFileDecompressor(owner); },
                               FileDecompressorProperties(),
                               {}};
  return &info;
}

const TClassInfo* TJPEGStreamCompressor::StaticClassInfo() {
  static const TClassInfo info{"TJPEGStreamCompressor",
                               TJPEGCompressor::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TJPEGStreamCompressor(owner); },
                               {},
                               {}};
  return &info;
}

// The lambda lets code that holds only this record create the component, passing the owner on to
// the constructor.
const TClassInfo* TJPEGFileCompressor::StaticClassInfo() {
  static const TClassInfo info{"TJPEGFileCompressor",
                               TJPEGStreamCompressor::StaticClassInfo(),
                               [](TComponent* owner) -> TComponent* { return new TJPEGFileCompressor(owner); },
                               FileCompressorProperties(),
                               {}};
  return &info;
}

namespace {
// The form reader finds the components by class name.
const bool registered = [] {
  // This runs while the library's static objects are initialised. Each call builds the record it
  // needs, so no earlier set-up is required here.
  RegisterClass(TJPEGStreamDecompressor::StaticClassInfo());
  RegisterClass(TJPEGFileDecompressor::StaticClassInfo());
  RegisterClass(TJPEGStreamCompressor::StaticClassInfo());
  RegisterClass(TJPEGFileCompressor::StaticClassInfo());
  // The result carries no information; it gives the constant an initialiser, which is what makes
  // the registrations run.
  return true;
}();
}  // namespace

}  // namespace Zeljpeg
