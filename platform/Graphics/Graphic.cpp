// TGraphic: file operations and notifications shared by every graphic class.
#include <memory>

#include "Graphics.hpp"

namespace ZelPlatform::Graphics {

using Classes::TClassInfo;

// Gives graphic classes their file loading and saving, by way of their own stream methods, and
// their change and progress events.
const TClassInfo* TGraphic::StaticClassInfo() {
  static const TClassInfo info{"TGraphic", Classes::TPersistent::StaticClassInfo(), nullptr, {}, {}};
  return &info;
}

void TGraphic::SetModified(bool value) {
  // Setting true counts as a change and raises OnChange; setting false clears the flag silently.
  if (value) {
    Changed(this);
  } else {
    FModified = false;
  }
}

void TGraphic::LoadFromFile(const std::string& fileName) {
  Classes::TFileStream stream(fileName, Classes::fmOpenRead);
  LoadFromStream(&stream);
}

// Put in place only once the whole save succeeded: a failure leaves the file it would replace.
void TGraphic::SaveToFile(const std::string& fileName) {
  Classes::TReplacingFileStream stream(fileName);
  SaveToStream(&stream);
  stream.Commit();
}

// The flag is set first, so a handler already sees Modified() as true. Handlers receive this
// graphic, not the sender.
void TGraphic::Changed(Classes::TObject* /*sender*/) {
  FModified = true;
  if (OnChange) OnChange(this);
}

void TGraphic::Progress(Classes::TObject* Sender, TProgressStage Stage, Byte PercentDone, bool RedrawNow,
                        const TRect& R, const std::string& Msg) {
  if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

}  // namespace ZelPlatform::Graphics
