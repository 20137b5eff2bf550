// Ownership of TurboJPEG's transform handle and output buffer, and the transform that stands an
// image of an EXIF orientation upright: shared by zeljpeg transform and the catalogue's rotate.
#pragma once

#include <turbojpeg.h>

#include "LazyTurbojpeg.hpp"
#include "Zelmeta.hpp"

namespace PhotoCatalogue {

struct TjHandle {
  tjhandle handle = tjInitTransform();
  TjHandle() = default;
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
};

struct TjBuffer {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  TjBuffer() = default;
  TjBuffer(const TjBuffer&) = delete;
  TjBuffer& operator=(const TjBuffer&) = delete;
  ~TjBuffer() { tjFree(data); }
};

// The lossless transform (TJXOP_...) that turns an image of EXIF orientation `orientation` upright.
inline int OperationFor(int orientation) {
  switch (orientation) {
    case Zelmeta::orMirrorHorizontal: return TJXOP_HFLIP;
    case Zelmeta::orRotate180: return TJXOP_ROT180;
    case Zelmeta::orMirrorVertical: return TJXOP_VFLIP;
    case Zelmeta::orTranspose: return TJXOP_TRANSPOSE;
    case Zelmeta::orRotate90: return TJXOP_ROT90;
    case Zelmeta::orTransverse: return TJXOP_TRANSVERSE;
    case Zelmeta::orRotate270: return TJXOP_ROT270;
    default: return TJXOP_NONE;
  }
}

}  // namespace PhotoCatalogue
