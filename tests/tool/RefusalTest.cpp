// Every refusal of zeljpeg's commands in one table, each with its message: usage errors (one line,
// where to find the command's help, exit status 2) and the inputs refused before any work (exit
// status 1). Nothing is written in any case. Then the help of each command and the version.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Classes.hpp"
#include "Graphics.hpp"
#include "ToolFixture.hpp"

using namespace ZelPlatform;

namespace {

using TestSupport::Bytes;
using TestSupport::ShellQuote;
using ToolFixture::Result;
using ToolFixture::Zeljpeg;

// A metafile whose frame is far larger than any bitmap can be.
Bytes HugeMetafile() {
  // The size is set on the metafile itself and nothing large is drawn or allocated: the file stays
  // small while its header claims a huge frame. That lets the table check the refusal from the
  // frame's size alone.
  Graphics::TMetafile mf;
  // The sizes are in hundredths of a millimetre. At 96 pixels to the inch, 200000000 / 2540 * 96
  // gives 7559055 pixels and 100000000 / 2540 * 96 gives 3779528, the two figures that the
  // huge.emf cases expect. Even at one bit a pixel that is over 3 TB, so the case with
  // --max-pixels 0 still meets the 2 GB bound. Change either number and those messages must change
  // too.
  mf.SetMMWidth(200000000);
  mf.SetMMHeight(100000000);
  { Graphics::TMetafileCanvas canvas(&mf, 0); }
  // The canvas is already gone here: its block ends before the save. A VCL metafile takes over
  // what its canvas recorded when the canvas is destroyed, so saving inside the block would come
  // too early.
  Classes::TMemoryStream out;
  mf.SaveToStream(&out);
  // Memory() points into the stream's own buffer, which dies with the stream at the return. The
  // bytes are therefore copied into the result by the pointer pair, from the first byte to one
  // past the last.
  const auto* data = static_cast<const std::uint8_t*>(out.Memory());
  return Bytes(data, data + out.Size());
}

// The inputs are made first, then the table, whose arguments and messages contain their paths, and
// then one loop runs every entry in the same folder. Since a refusal must leave that folder as it
// was, the cases do not depend on each other and their order is free.
TEST(ZeljpegRefusals, EachWithItsMessageAndNothingWritten) {
  TestSupport::TempDir dir;
  // The size matters to the limit cases: 6 x 4 is 24 pixels, one more than the --max-pixels 23
  // that must refuse it. The bitmap below is 4 x 4, 16 pixels against a limit of 15.
  TestSupport::WriteFile(dir.File("in.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(6, 4), ""));
  TestSupport::WriteFile(dir.File("in.bmp"), ToolFixture::Bitmap24(TestSupport::MakePhotoLike(4, 4)));
  Bytes badOffset = ToolFixture::Bitmap24(TestSupport::MakePhotoLike(63, 41));
  // Bytes 10 to 13 of a bitmap file hold the offset of its pixel data, lowest byte first, so 00 28
  // 6B EE reads as 0xEE6B2800. The value is above 2147483647: read as a signed 32-bit number it
  // would be -294967296 and could slip past a check for "too large". The expected message
  // therefore has to show it as 4000000000.
  badOffset[10] = 0x00, badOffset[11] = 0x28, badOffset[12] = 0x6B, badOffset[13] = 0xEE;  // 4000000000
  TestSupport::WriteFile(dir.File("offset.bmp"), badOffset);
  TestSupport::WriteFile(dir.File("huge.emf"), HugeMetafile());
  // A relative link target is resolved from the link's own folder, so same.bmp is in.jpg under
  // another name. Its .bmp extension suits decode, which leaves the identity of the two files as
  // the one reason to refuse; comparing the path strings would not find it.
  std::filesystem::create_symlink("in.jpg", dir.Path() / "same.bmp");
  // The --out-dir cases that must fail for another reason need a folder that exists, or they would
  // end at "is not a folder". One of them gives in.jpg and in.jpeg, which would both become
  // sub/in.bmp.
  std::filesystem::create_directory(dir.Path() / "sub");
  // The limits against hostile pictures: a frame of 65500 x 65500 in a few hundred bytes, a
  // progressive file, one cut short, and one that needs the codec's memory.
  Bytes hugeFrame = TestSupport::ReadFile(dir.File("in.jpg"));
  // Looks for the baseline frame header, FF C0. After the marker come two bytes of length and one
  // of precision, then the height at i + 5 and the width at i + 7. The bound i + 9 keeps these
  // writes inside the data.
  for (std::size_t i = 0; i + 9 < hugeFrame.size(); ++i)
    if (hugeFrame[i] == 0xFF && hugeFrame[i + 1] == 0xC0) {
      // JPEG stores the high byte first: 65500 is 0xFFDC, so 255 goes here and 220 into the low
      // bytes below. 65500 is also the largest dimension the codec accepts; a larger one would be
      // refused by the codec's own check and not by the pixel limit.
      hugeFrame[i + 5] = hugeFrame[i + 7] = 65500 >> 8;
      hugeFrame[i + 6] = hugeFrame[i + 8] = 65500 & 0xFF;
      break;
    }
  TestSupport::WriteFile(dir.File("frame.jpg"), hugeFrame);
  // A progressive file spreads the image over several scans, which the --max-scans cases need:
  // with a limit of 2 the third scan is refused, with 1 the second.
  TestSupport::WriteFile(dir.File("prog.jpg"), TestSupport::Cjpeg(TestSupport::MakePhotoLike(40, 30), "-progressive"));
  Bytes cut = TestSupport::ReadFile(dir.File("prog.jpg"));
  // Half the file keeps the headers but ends within the image data. libjpeg treats that as a
  // warning and fills in the rest, so the case passes --strict to have it fail.
  cut.resize(cut.size() / 2);
  TestSupport::WriteFile(dir.File("cut.jpg"), cut);
  // Decoding a progressive file keeps the coefficients of the whole image in memory until the
  // scans are in. At 600 x 400 the luminance alone is 75 x 50 blocks of 64 two-byte coefficients,
  // 480000 bytes. "Backing store not supported" is the codec's answer when its memory limit would
  // force it to use temporary files.
  TestSupport::WriteFile(dir.File("large.jpg"),
                         TestSupport::Cjpeg(TestSupport::MakePhotoLike(600, 400), "-progressive"));
  // The two metafiles each go over one playback bound. This one has many fills and no polygon, for
  // the paint limit that holds by default; the next has no fills and a polygon of 2000 points,
  // against a limit of 1000 given by its case.
  TestSupport::WriteFile(dir.File("fills.emf"), ToolFixture::HostileMetafile(10000, 0));
  TestSupport::WriteFile(dir.File("polygon.emf"), ToolFixture::HostileMetafile(0, 2000));
  // The three cases that expect this text pass no --max-pixels, so it also pins the default limit.
  // 65500 x 65500 is 4290250000 pixels, almost sixteen times 268435456, and does not fit a signed
  // 32-bit product.
  const std::string frameLimit =
      "Image of 65500 x 65500 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)";
  // Quoted because the arguments go through a shell. The expected messages use the plain
  // dir.File() path instead, since the program receives the path without the quotes.
  const std::string frame = ShellQuote(dir.File("frame.jpg")), prog = ShellQuote(dir.File("prog.jpg"));
  const std::string jpg = ShellQuote(dir.File("in.jpg")), bmp = ShellQuote(dir.File("in.bmp"));
  // Neither output exists, and no case may create it: the folder listing compared after each run
  // would show it.
  const std::string outBmp = ShellQuote(dir.File("out.bmp")), outJpg = ShellQuote(dir.File("out.jpg"));
  // The decode command here is complete and valid, so a case that appends to it has just one
  // fault. The --output without a value has to come last in this way, or the next word would be
  // taken as its value.
  const std::string decode = "decode " + jpg + " " + outBmp, encode = "encode " + bmp + " " + outJpg;
  // For the cases whose option comes first. The output is chosen so that nothing else is wrong:
  // convert --quality 101 writes a .jpg, because on a bitmap --quality would be refused as having
  // no effect before or instead of its range.
  const std::string toJpg = jpg + " " + outJpg, toBmp = jpg + " " + outBmp;
  // The end of a sentence that the message of each case begins: "... not the .png picture that
  // OUTPUT 'out.png'" and then this. It serves decode and encode when OUTPUT's extension names a
  // format they do not write.
  const std::string outRefused = " names; 'zeljpeg convert' chooses the format by the name";
  // Some entries also settle which fault is reported, or under which name. --colours is reported
  // as --colors, and --colours 1 with --onepass gives the range error, not "has no effect". The
  // 65534 bytes of --comment are one too many because a marker's 16-bit length counts its own two
  // bytes: 65535 - 2 = 65533.
  const struct {
    std::string args;
    // Without the "zeljpeg: " in front and the line about help behind, which the loop adds.
    std::string message;
    const char* help;  // the command whose help a usage error names ("" for the program's); null: a failure
  } cases[] = {
      // The program.
      {"", "missing command (decode, info, encode, convert, transform, import, show, set, rotate, report, list, export, delete or copy)", ""},
      {"frobnicate", "unknown command 'frobnicate'", ""},
      {"help frobnicate", "unknown command 'frobnicate'", ""},
      {"--frobnicate", "unknown option --frobnicate", ""},
      // decode: arguments, choices and ranges.
      {"decode", "INPUT is required", "decode"},
      {"decode " + jpg, "OUTPUT is required", "decode"},
      {decode + " extra", "The following argument was not expected: extra", "decode"},
      {decode + " --outfile " + outBmp, "OUTPUT '" + dir.File("out.bmp") + "' and --outfile both name the output",
       "decode"},
      {"decode --bogus " + toBmp, "unknown option --bogus", "decode"},
      {"decode --quality 5 " + toBmp, "unknown option --quality", "decode"},
      {"decode --output 16bit " + toBmp, "--output: '16bit' is not one of 24bit|8bit|4bit|grayscale", "decode"},
      {"decode --output 8bit --dither random " + toBmp, "--dither: 'random' is not one of fs|ordered|none", "decode"},
      {"decode --dct fastest " + toBmp, "--dct: 'fastest' is not one of int|fast|float", "decode"},
      {"decode --scale 1 " + toBmp, "--scale: '1' is not of the form M/N", "decode"},
      {"decode --scale 0/8 " + toBmp, "--scale: 0 is outside 1..65535", "decode"},
      {"decode --scale 1/x " + toBmp, "--scale: 'x' is not a whole number", "decode"},
      {"decode --colours many " + toBmp, "--colors: 'many' is not a whole number", "decode"},
      {"decode --colors 300 " + toBmp, "--colors: 300 is outside 8..256", "decode"},
      {"decode --colors 7 " + toBmp, "--colors: 7 is outside 8..256", "decode"},
      {"decode --colours 1 --onepass " + toBmp, "--colors: 1 is outside 8..256", "decode"},
      {"decode --buffer 99999999999 " + toBmp, "--buffer: 99999999999 is outside 2..2147483647", "decode"},
      {"decode --buffer 1 " + toBmp, "--buffer: 1 is outside 2..2147483647", "decode"},
      {"decode --trace -1 " + toBmp, "--trace: -1 is outside 0..100", "decode"},
      {"decode --quiet=yes " + toBmp, "quiet was given a disallowed flag override", "decode"},
      {decode + " --output", "--output needs a value", "decode"},
      // decode: options without effect, and outputs it cannot write.
      {"decode --dither none " + toBmp, "--dither has no effect unless the output is 8bit or 4bit", "decode"},
      {"decode --onepass --output grayscale " + toBmp, "--onepass has no effect unless the output is 8bit or 4bit",
       "decode"},
      {"decode --colors 16 --output 4bit " + toBmp, "--colors has no effect unless the output is 8bit", "decode"},
      {"decode --grayscale --output 24bit " + toBmp, "--grayscale and --output both choose the output type", "decode"},
      {"decode " + jpg + " " + jpg, "OUTPUT '" + dir.File("in.jpg") + "' is the INPUT file itself", "decode"},
      {"decode " + jpg + " " + ShellQuote(dir.File("same.bmp")),
       "OUTPUT '" + dir.File("same.bmp") + "' is the INPUT file itself", "decode"},
      {"decode " + jpg + " " + ShellQuote(dir.File("out.png")),
       "decode writes a Windows bitmap file, not the .png picture that OUTPUT '" + dir.File("out.png") + "'" +
           outRefused,
       "decode"},
      {"decode " + toJpg,
       "decode writes a Windows bitmap file, not the .jpg picture that OUTPUT '" + dir.File("out.jpg") + "'" +
           outRefused,
       "decode"},
      // info.
      {"info", "INPUT is required", "info"},
      {"info " + jpg + " " + jpg, "The following argument was not expected: " + dir.File("in.jpg"), "info"},
      {"info --quiet " + jpg, "unknown option --quiet", "info"},
      // encode.
      {"encode --quality 101 " + bmp + " " + outJpg, "--quality: 101 is outside 0..100", "encode"},
      {"encode --quality -1 " + bmp + " " + outJpg, "--quality: -1 is outside 0..100", "encode"},
      {"encode --quality high " + bmp + " " + outJpg, "--quality: 'high' is not a whole number", "encode"},
      {"encode --smooth 101 " + bmp + " " + outJpg, "--smooth: 101 is outside 0..100", "encode"},
      {"encode --restart -1 " + bmp + " " + outJpg, "--restart: -1 is outside 0..65535", "encode"},
      {"encode --restart 65536B " + bmp + " " + outJpg, "--restart: 65536 is outside 0..65535", "encode"},
      {"encode --restart 3X " + bmp + " " + outJpg, "--restart: '3X' is not a whole number", "encode"},
      {"encode --restart-rows x " + bmp + " " + outJpg, "--restart-rows: 'x' is not a whole number", "encode"},
      {"encode --dct integer " + bmp + " " + outJpg, "--dct: 'integer' is not one of int|fast|float", "encode"},
      {"encode --density 3,1,1 " + bmp + " " + outJpg, "--density: 3 is outside 0..2", "encode"},
      {"encode --density 1,0,1 " + bmp + " " + outJpg, "--density: 0 is outside 1..65535", "encode"},
      {"encode --density 1,2 " + bmp + " " + outJpg, "--density: '1,2' is not of the form UNIT,X,Y", "encode"},
      {"encode --density 1,2,3,4 " + bmp + " " + outJpg, "--density: '1,2,3,4' is not of the form UNIT,X,Y", "encode"},
      {"encode --marker 16:f " + bmp + " " + outJpg, "--marker: 16 is outside 0..15", "encode"},
      {"encode --marker x:f " + bmp + " " + outJpg, "--marker: 'x' is not a whole number", "encode"},
      {"encode --marker 1 " + bmp + " " + outJpg, "--marker: '1' is not of the form N:FILE", "encode"},
      {"encode --marker 1: " + bmp + " " + outJpg, "--marker: '1:' is not of the form N:FILE", "encode"},
      {"encode --comment", "--comment needs a value", "encode"},
      {"encode --comment " + std::string(65534, 'c') + " " + bmp + " " + outJpg,
       "--comment: 65534 bytes, more than the 65533 of one marker", "encode"},
      {"encode --output 8bit " + bmp + " " + outJpg, "unknown option --output", "encode"},
      {"encode --grayscale=1 " + bmp + " " + outJpg, "grayscale was given a disallowed flag override", "encode"},
      {"encode --buffer 0 " + bmp + " " + outJpg, "--buffer: 0 is outside 1..2147483647", "encode"},
      {"encode " + bmp, "OUTPUT is required", "encode"},
      {"encode " + bmp + " " + bmp, "OUTPUT '" + dir.File("in.bmp") + "' is the INPUT file itself", "encode"},
      {"encode " + bmp + " " + outBmp,
       "encode writes a JPEG file, not the .bmp picture that OUTPUT '" + dir.File("out.bmp") + "'" + outRefused,
       "encode"},
      // convert.
      {"convert --crop 1,2,3 " + toJpg, "--crop: '1,2,3' is not of the form LEFT,TOP,RIGHT,BOTTOM", "convert"},
      {"convert --crop 1,2,3,4,5 " + toJpg, "--crop: '1,2,3,4,5' is not of the form LEFT,TOP,RIGHT,BOTTOM", "convert"},
      {"convert --crop 5,0,5,4 " + toJpg, "--crop: '5,0,5,4' is an empty rectangle", "convert"},
      {"convert --crop 0,4,4,2 " + toJpg, "--crop: '0,4,4,2' is an empty rectangle", "convert"},
      {"convert --crop -1,0,2,2 " + toJpg, "--crop: -1 is outside 0..65535", "convert"},
      {"convert --crop a,b,c,d " + toJpg, "--crop: 'a' is not a whole number", "convert"},
      {"convert --width 0 " + toJpg, "--width: 0 is outside 1..65535", "convert"},
      {"convert --height 65536 " + toBmp, "--height: 65536 is outside 1..65535", "convert"},
      {"convert --width x " + toJpg, "--width: 'x' is not a whole number", "convert"},
      {"convert --width 65501 " + toJpg, "--width: 65501 is more than 65500, the largest dimension of a JPEG image",
       "convert"},
      {"convert --height 65535 " + toJpg, "--height: 65535 is more than 65500, the largest dimension of a JPEG image",
       "convert"},
      {"convert --display 7 " + toJpg, "--display: '7' is not one of 32|24|16|8|4|1", "convert"},
      {"convert " + toJpg + " --display", "--display needs a value", "convert"},
      {"convert --output 8bit " + toJpg,
       "--output: convert takes only grayscale; the display (--display) chooses the colour output", "convert"},
      {"convert --output 24bit " + toBmp,
       "--output: convert takes only grayscale; the display (--display) chooses the colour output", "convert"},
      {"convert --format gif " + toJpg, "--format: 'gif' is not one of jpg|bmp|png", "convert"},
      {"convert --format bmp " + toJpg, "--format contradicts OUTPUT's extension", "convert"},
      {"convert --quality 101 " + toJpg, "--quality: 101 is outside 0..100", "convert"},
      {"convert --scale 1 " + toJpg, "--scale: '1' is not of the form M/N", "convert"},
      {"convert --display 8 --dither x " + toJpg, "--dither: 'x' is not one of fs|ordered|none", "convert"},
      {"convert --frobnicate " + toJpg, "unknown option --frobnicate", "convert"},
      {"convert " + jpg, "OUTPUT is required", "convert"},
      {"convert " + jpg + " " + ShellQuote(dir.File("out.gif")),
       "OUTPUT '" + dir.File("out.gif") + "' ends in neither .jpg, .jpeg, .bmp nor .png", "convert"},
      {"convert " + jpg + " " + ShellQuote(dir.File("out")),
       "OUTPUT '" + dir.File("out") + "' ends in neither .jpg, .jpeg, .bmp nor .png", "convert"},
      {"convert " + jpg + " -", "--format jpg|bmp|png is needed to write standard output", "convert"},
      {"convert " + toJpg + " extra", "The following argument was not expected: extra", "convert"},
      {"convert " + jpg + " " + jpg, "OUTPUT '" + dir.File("in.jpg") + "' is the INPUT file itself", "convert"},
      {"convert --quality 90 " + toBmp, "--quality has no effect on a bitmap OUTPUT", "convert"},
      {"convert --marker 1:x " + toBmp, "--marker has no effect on a bitmap OUTPUT", "convert"},
      {"convert --grayscale " + toBmp,
       "--grayscale has no effect on a bitmap OUTPUT (--output grayscale is the grey bitmap)", "convert"},
      {"convert --colors 16 " + toBmp, "--colors has no effect unless --display is 8 (the 256-colour palette display)",
       "convert"},
      {"convert --display 4 --colors 16 " + toBmp,
       "--colors has no effect unless --display is 8 (the 256-colour palette display)", "convert"},
      {"convert --display 24 --dither none " + toBmp, "--dither has no effect unless --display is 8 or 4", "convert"},
      // Several inputs.
      {"decode --jobs 2 " + toBmp, "--jobs has no effect without --out-dir", "decode"},
      {"decode --out-dir " + ShellQuote(dir.File("nowhere")) + " " + jpg,
       "--out-dir: '" + dir.File("nowhere") + "' is not a folder", "decode"},
      {"decode --out-dir " + ShellQuote(dir.Path().string()) + " --outfile " + outBmp + " " + jpg,
       "--outfile and --out-dir both name the output", "decode"},
      {"decode --out-dir " + ShellQuote(dir.File("sub")) + " " + jpg + " " + ShellQuote(dir.File("in.jpeg")),
       "INPUT '" + dir.File("in.jpg") + "' and INPUT '" + dir.File("in.jpeg") + "' both give " + dir.File("sub/in.bmp"),
       "decode"},
      {"decode --out-dir " + ShellQuote(dir.File("sub")) + " - " + jpg,
       "- (standard input) cannot be one of the inputs of --out-dir", "decode"},
      {"convert --out-dir " + ShellQuote(dir.File("sub")) + " " + jpg, "--format jpg|bmp|png is needed with --out-dir",
       "convert"},
      {"encode --out-dir " + ShellQuote(dir.Path().string()) + " " + ShellQuote(dir.File("in.jpg")),
       "OUTPUT '" + dir.File("in.jpg") + "' is the INPUT file itself", "encode"},
      {"encode --jobs 0 --out-dir " + ShellQuote(dir.File("sub")) + " " + bmp, "--jobs: 0 is outside 1..1024",
       "encode"},
      // Inputs refused before any work.
      {"encode " + ShellQuote(dir.File("offset.bmp")) + " " + outJpg,
       "Bitmap image is not valid: pixel data offset 4000000000 beyond the end of the file (" +
           std::to_string(badOffset.size()) + " bytes)",
       nullptr},
      {"convert " + ShellQuote(dir.File("huge.emf")) + " " + outBmp,
       "The metafile's frame of 7559055 x 3779528 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 "
       "for "
       "no limit)",
       nullptr},
      {"convert --max-pixels 0 " + ShellQuote(dir.File("huge.emf")) + " " + outBmp,
       "The metafile's frame is 7559055 x 3779528 pixels: too large to render (a bitmap of at most 2 GB)", nullptr},
      {"convert --max-pixels 0 --width 100 --height 100 --crop 0,0,10,10 " + ShellQuote(dir.File("huge.emf")) + " " +
           outJpg,
       "The metafile's frame is 7559055 x 3779528 pixels: too large to render (a bitmap of at most 2 GB)", nullptr},
      // The limits, on by default.
      {"decode " + frame + " " + outBmp, frameLimit, nullptr},
      {"decode --output 4bit " + frame + " " + outBmp, frameLimit, nullptr},
      {"convert " + frame + " " + outBmp, frameLimit, nullptr},
      {"decode --max-pixels 23 " + toBmp,
       "Image of 6 x 4 pixels exceeds the limit of 23 pixels; raise --max-pixels (0 for no limit)", nullptr},
      {"decode --max-scans 2 " + prog + " " + outBmp,
       "Scan number 3 exceeds the limit of 2 scans; raise --max-scans (0 for no limit)", nullptr},
      {"convert --max-scans 1 " + prog + " " + outJpg,
       "Scan number 2 exceeds the limit of 1 scans; raise --max-scans (0 for no limit)", nullptr},
      {"decode --strict " + ShellQuote(dir.File("cut.jpg")) + " " + outBmp, "Premature end of JPEG file", nullptr},
      {"decode --max-memory 100 " + ShellQuote(dir.File("large.jpg")) + " " + outBmp, "Backing store not supported",
       nullptr},
      {"convert --max-pixels 15 " + bmp + " " + outJpg,
       "Bitmap image of 4 x 4 pixels exceeds the limit of 15 pixels; raise --max-pixels (0 for no limit)", nullptr},
      {"convert " + ShellQuote(dir.File("fills.emf")) + " " + outBmp,
       "Metafile playback stopped: its records would paint more than 32 times the picture's area; raise "
       "--max-metafile-paint (0 for no limit)",
       nullptr},
      {"convert --max-path-points 1000 " + ShellQuote(dir.File("polygon.emf")) + " " + outJpg,
       "Metafile playback stopped: a figure or path of 2000 points exceeds the limit of 1000 points; raise "
       "--max-path-points (0 for no limit)",
       nullptr},
      {"decode --max-pixels -1 " + toBmp, "--max-pixels: -1 is outside 0..9007199254740992", "decode"},
      {"decode --max-scans x " + toBmp, "--max-scans: 'x' is not a whole number", "decode"},
  };
  // Taken after the last input is written and before the first run. An input made later than this
  // would count as a change in every case.
  const std::string before = ToolFixture::Listing(dir.Path().string());
  for (const auto& c : cases) {
    // Names the failing case in each message of the loop. It is cut at 200 characters because the
    // --comment case alone is over 65000 long.
    SCOPED_TRACE(c.args.substr(0, 200));
    const Result r = Zeljpeg(c.args);
    // This tests the pointer, not the text: the empty string of the program's own usage errors is
    // not null and so means status 2.
    EXPECT_EQ(r.status, c.help ? 2 : 1);
    // "decode" gives "Try 'zeljpeg decode --help'." and "" gives "Try 'zeljpeg --help'.", where
    // the test of the first character avoids a second space. Null must be ruled out before that,
    // as it cannot be dereferenced; it leaves the line out.
    const std::string help = c.help ? std::string("Try 'zeljpeg ") + c.help + (*c.help ? " " : "") + "--help'.\n" : "";
    // The whole of standard error is compared, so a second message, a warning or a missing newline
    // fails as well.
    EXPECT_EQ(r.err, "zeljpeg: " + c.message + "\n" + help);
    // This matters most for convert with "-" as OUTPUT, where part of a picture could have reached
    // standard output before the refusal.
    EXPECT_EQ(r.out, "");
    // Checked after every run, so a file left behind is reported with the command that left it.
    // The listing from before is not renewed, and the later cases would then fail too: look at the
    // first failure.
    EXPECT_EQ(ToolFixture::Listing(dir.Path().string()), before);
  }
}

// Each command's help is its own; the program's lists the commands; the version names the package's
// and the codec library's.
TEST(ZeljpegRefusals, HelpPerCommandAndVersion) {
  // Both ways of asking, "decode --help" and "help decode", are held to the same usage line.
  const struct {
    const char* args;
    const char* usage;
    // The texts in lacks are mostly options of other commands, which would appear if a command
    // were given options it does not take. Both lists are plain substring searches, so a text in
    // lacks must not be part of anything the help rightly prints. convert does have --grayscale,
    // hence the longer "--grayscale and".
    std::vector<const char*> has, lacks;
  } cases[] = {
      {"--help",
       "Usage: zeljpeg [OPTIONS] SUBCOMMAND",
       {"decode", "convert", "Exit status"},
       {"--quality", "--colors"}},
      {"help", "Usage: zeljpeg [OPTIONS] SUBCOMMAND", {"encode"}, {"--quality"}},
      {"decode --help",
       "Usage: zeljpeg decode [OPTIONS] [FILES...]",
       {"--colors,--colours", "--dct int|fast|float"},
       {"--quality", "--crop"}},
      {"help decode", "Usage: zeljpeg decode [OPTIONS] [FILES...]", {"--scale M/N"}, {"--quality"}},
      {"encode --help",
       "Usage: zeljpeg encode [OPTIONS] [FILES...]",
       {"--restart N|NB", "--marker N:FILE"},
       {"--colors", "--crop"}},
      {"info --help", "Usage: zeljpeg info [OPTIONS] INPUT", {"sampling", "\\xHH"}, {"--quality", "--outfile"}},
      {"convert --help",
       "Usage: zeljpeg convert [OPTIONS] [FILES...]",
       {"--crop", "--display", "--quality", "--colors"},
       {"--grayscale and"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Zeljpeg(c.args);
    EXPECT_EQ(r.status, 0);
    // Help that was asked for is a result: it goes to standard output with status 0, while a
    // refusal goes to standard error.
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.usage), std::string::npos) << r.out;
    for (const char* text : c.has) EXPECT_NE(r.out.find(text), std::string::npos) << text;
    for (const char* text : c.lacks) EXPECT_EQ(r.out.find(text), std::string::npos) << text;
  }
  // The missing-command message names the commands that the program's help lists, in its order.
  const Result help = Zeljpeg("--help");
  // Without the heading, find returns npos and substr throws, which ends the test as a failure
  // instead of parsing the wrong text.
  std::istringstream lines(help.out.substr(help.out.find("Subcommands:")));
  std::vector<std::string> listed;
  std::string line;
  // Drops the heading line, which is not indented and would stop the loop below at once.
  std::getline(lines, line);
  while (std::getline(lines, line) && line.rfind("  ", 0) == 0) listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  // The loop above takes the first word of each line indented by two spaces: in "  decode  ..."
  // the next space is at 8, so 8 - 2 = 6 characters are kept. A description wrapped onto an
  // indented second line would add an empty name. The assertion stops here if fewer than the 14
  // commands were read, since a message built from a short list would only mislead. More are
  // allowed, so a new command needs no change to this number.
  ASSERT_GE(listed.size(), 14u) << help.out;
  std::string expected = "zeljpeg: missing command (";
  // Joins the names as the message does: a, b and c give "a, b or c". The first name is tested for
  // first, so a single one would get no " or ".
  for (std::size_t i = 0; i < listed.size(); ++i)
    expected += (i == 0 ? "" : i + 1 == listed.size() ? " or " : ", ") + listed[i];
  // The table above has this message written out by hand; here it is built from the help. A
  // command added to one and not to the other, or in another order, fails here.
  EXPECT_EQ(Zeljpeg("").err, expected + ")\nTry 'zeljpeg --help'.\n");

  const Result version = Zeljpeg("--version");
  EXPECT_EQ(version.status, 0);
  // rfind from position 0 matches at the start or not at all. ZELJPEG_VERSION must be a string
  // literal, as it is joined to its neighbours at compile time. The text stops before the
  // library's version number, so another release of libjpeg-turbo does not break the test.
  EXPECT_EQ(version.out.rfind("zeljpeg " ZELJPEG_VERSION "\ncodec library: libjpeg-turbo ", 0), 0u) << version.out;
  // libjpeg-turbo can also be built to offer the version 7 or 8 interface of libjpeg; this accepts
  // 6.2 alone.
  EXPECT_NE(version.out.find("(API 6.2)\n"), std::string::npos);
}

}  // namespace
