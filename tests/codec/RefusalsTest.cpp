// Refusals that the package makes where its original design did something else, each with the
// message that says what is wrong, and each leaving the component ready for the next image.
#include <gtest/gtest.h>

#include <functional>

#include "CodecFixtures.hpp"
#include "Gdi.hpp"
#include "Kernel.hpp"

using namespace ZelPlatform;

using namespace Zeljpeg;
using namespace CodecFixtures;
using Graphics::TBitmap;
using Graphics::TMetafile;
using Graphics::TPicture;

// All cases share one decompressor and one compressor, so whatever a refusal leaves behind reaches
// the next case and, at the end, a real compression and decode.
TEST(Refusals, EachSaysWhatIsWrong) {
  TJPEGFileDecompressor d(nullptr);
  TJPEGFileCompressor c(nullptr);
  TBitmap empty;
  TBitmap bitmap;
  bitmap.SetWidth(8);
  bitmap.SetHeight(8);
  TMetafile emptyMetafile;
  TMetafile metafile;
  {
    // The canvas has its own scope because its destruction ends the recording and puts the
    // rectangle into the metafile.
    Graphics::TMetafileCanvas canvas(&metafile, 0);
    canvas.Rectangle(0, 0, 4, 4);
  }
  const DIB photo = DIB24(TestSupport::MakePhotoLike(8, 8));
  // Room for a 40-byte header with 256 four-byte colours (1064 bytes) and for 8 x 8 pixels of 3
  // bytes (192); a row of 24 bytes needs no padding to a multiple of four.
  std::vector<std::uint8_t> info(40 + 4 * 256), bits(8 * 8 * 3);
  // Both handles are asked for before the counts are taken, so that one made on first request
  // belongs to the baseline and does not look like a leak.
  bitmap.Handle();
  metafile.Handle();
  const std::size_t objects = Windows::GdiObjectsAlive();
  const std::size_t blocks = Windows::GlobalBlocksAlive();

  const struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {"a header read with no source stream", [&] { d.ReadHeader(); }, "No JPEG source stream is open"},
      {"a decompressor buffer of one byte", [&] { d.SetBufSize(1); }, "Buffer size must be at least 2 bytes"},
      {"a stream that takes 100 of 256 bytes",
       [&] {
         // This size is the 256 of the expected message, and it stays in force for the later cases
         // until 4096 is set after the loop.
         c.SetBufSize(256);
         RecordingStream out(100);
         c.SaveDIBitmapToStream(&out, photo.Info(), photo.bits.data());
       },
       "Stream write error: 100 of 256 bytes written"},
      {"Bitmap2DIB of an empty bitmap", [&] { c.Bitmap2DIB(&empty, bmDefault, info.data(), bits.data()); },
       "Cannot obtain a Device Independent Bitmap"},
      {"WriteBitmap of an empty bitmap",
       [&] {
         Classes::TMemoryStream out;
         c.SaveBitMapToStream(&empty, &out);
       },
       "Cannot obtain a Device Independent Bitmap"},
      {"MetaToBitmap of an empty metafile", [&] { delete MetaToBitmap(&emptyMetafile, 8, 8); },
       "Unable to render metafile as a bitmap - PlayEnhMetaFile returned 6"},
      {"MetaToBitmap at a width of 0", [&] { delete MetaToBitmap(&metafile, 0, 8); },
       "Cannot make a bitmap of 0 x 8 pixels"},
      {"CropBitmap at a height of -3",
       [&] { delete CropBitmap(&bitmap, 8, -3, Graphics::Rect(0, 0, 8, 8)); },
       "Cannot make a bitmap of 8 x -3 pixels"},
      {"SavePictureToStream of a null picture",
       [&] {
         RecordingStream out;
         c.SavePictureToStream(nullptr, &out);
       },
       "cannot save a picture that is neither a bitmap nor metafile"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.call();
      // Reached only when the call returns normally. Unlike FAIL it does not leave the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), k.message);
    }
  }
  // Both components are ready for the next image.
  c.SetBufSize(4096);
  const Bytes jpeg = Compress(c, photo);
  EXPECT_EQ(DecodeToBitmap(d, jpeg, jp24bit).width, 8);
  // The bitmaps and metafiles of the baseline are still alive here, so equal counts mean that
  // neither the refusals nor the final round trip left anything behind.
  EXPECT_EQ(Windows::GdiObjectsAlive(), objects);
  EXPECT_EQ(Windows::GlobalBlocksAlive(), blocks);
}
