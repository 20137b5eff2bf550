/*
 * Passes four component classes to the palette, one call each inside a single try block, so that a
 * refusal ends the sequence at that point and nothing here takes back the registrations already
 * made.
 */
#include "Jpeg_reg.hpp"

#include "Classes.hpp"
#include "Forms.hpp"
#include "Zeldbjpg.hpp"
#include "Zeljpeg.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace Jpeg_reg {

void Register() {
  try {
    Classes::RegisterComponents("Additional", {Zeljpeg::TJPEGFileCompressor::StaticClassInfo()});
    Classes::RegisterComponents("Additional", {Zeljpeg::TJPEGFileDecompressor::StaticClassInfo()});
    Classes::RegisterComponents("Data Controls", {Zeldbjpg::TDBJPEGImage::StaticClassInfo()});
    Classes::RegisterComponents("QReport", {Zelqrjpg::TQRDBJPEGImage::StaticClassInfo()});
  } catch (const SysUtils::Exception& E) {
    Forms::Application()->MessageBox(E.Message(), "Error", 0);
  }
}

}  // namespace Jpeg_reg
