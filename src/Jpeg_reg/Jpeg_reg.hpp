// Jpeg_reg: the package's design-time registration.
#pragma once

namespace Jpeg_reg {

// Puts the package's four components on the component palette: the file compressor and then the
// file decompressor on "Additional", the data-aware JPEG image on "Data Controls" and the report's
// JPEG image on "QReport". A registration that the palette refuses (an Exception or a descendant)
// is shown in the application's message box captioned "Error", and the registrations after it are
// skipped; Register then returns normally. Other exceptions pass through. A design environment
// calls it once each time it loads the package (it is the unit's Register in the package's table).
void Register();

}  // namespace Jpeg_reg
