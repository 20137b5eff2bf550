// The picture's binary property in forms: the graphic's class name (a length byte and the name),
// then the graphic's own file bytes.
#include <memory>

#include "Graphics.hpp"

namespace ZelPlatform::Graphics::detail {

namespace {

// Converts a picture to and from the byte string stored for its "Data" property. Writing puts the
// class name before the graphic's stream; reading finds that name among the registered formats,
// loads a temporary graphic and gives the picture a copy. An empty graphic is written as no data
// and so comes back as no graphic, its class forgotten.
std::string WriteData(const TPicture& picture) {
  TGraphic* graphic = picture.Graphic();
  if (!graphic || graphic->Empty()) return {};
  const std::string name = graphic->ClassName();
  if (name.size() > 255) throw EInvalidGraphic(SysUtils::Format("Class name %s is too long", name));
  Classes::TMemoryStream stream;
  graphic->SaveToStream(&stream);
  // "TPNGImage" gives a length byte of 9, so the graphic's bytes start at offset 10.
  std::string data(1, static_cast<char>(name.size()));
  data += name;
  data.append(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  return data;
}

void ReadData(TPicture& picture, const std::string& data) {
  if (data.empty()) {
    picture.SetGraphic(nullptr);
    return;
  }
  // Read as unsigned, or lengths above 127 could turn negative.
  const std::size_t length = static_cast<unsigned char>(data[0]);
  if (length == 0 || 1 + length > data.size()) throw EInvalidGraphic("Picture data without a graphic class");
  const std::string name = data.substr(1, length);
  const TGraphicClass* found = nullptr;
  // This copy must outlive `found`, which points into it.
  const std::vector<TFileFormat> formats = TPicture::FileFormats();
  for (auto it = formats.rbegin(); it != formats.rend() && !found; ++it)
    if (SysUtils::SameText(it->GraphicClass.Info->Name, name)) found = &it->GraphicClass;
  if (!found) throw EInvalidGraphic(SysUtils::Format("Unknown picture class %s", name));
  std::unique_ptr<TGraphic> graphic(found->Create());
  Classes::TMemoryStream stream;
  const std::size_t rest = data.size() - 1 - length;
  if (rest > 0x7FFFFFFF) throw EInvalidGraphic("Picture data too large");
  stream.WriteBuffer(data.data() + 1 + length, static_cast<SysUtils::Integer>(rest));
  // Writing left the position at the end; loading has to start at the first byte.
  stream.SetPosition(0);
  graphic->LoadFromStream(&stream);
  picture.SetGraphic(graphic.get());
}

}  // namespace

Classes::TPropInfo PictureDataProperty() {
  return Classes::BinaryProperty(
      "Data", [](const Classes::TObject& o) { return WriteData(static_cast<const TPicture&>(o)); },
      [](Classes::TObject& o, const std::string& data) { ReadData(static_cast<TPicture&>(o), data); });
}

}  // namespace ZelPlatform::Graphics::detail
