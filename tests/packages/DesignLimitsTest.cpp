// zeldesign on forms that hold hostile pictures and name hostile queries: the limits of zeljpeg,
// with its defaults and options, and the bounds of the data a form's data sets read.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "DesignHostRun.hpp"

using DesignHostRun::Result;
using DesignHostRun::Sqlite;
using DesignHostRun::Zeldesign;
using TestSupport::Bytes;

namespace {

// `jpeg` with the frame header declaring `width` x `height`.
Bytes WithFrameSize(Bytes jpeg, unsigned width, unsigned height) {
  // The search goes byte by byte and takes the first FF C0 or FF C2 it meets, without walking the
  // segments, so the input must not hold such a pair before its real frame header. The bound i + 9
  // < size keeps the writes up to i + 8 inside the vector.
  for (std::size_t i = 0; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // After the two marker bytes come the segment length (2 bytes) and the sample precision (1
      // byte), so the height starts at offset 5 and the width at 7, high byte first: 46000 is
      // 0xB3B0, stored as B3 B0. Only the low 16 bits of a size are kept. The coded data is left
      // alone, so header and contents disagree.
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  // ADD_FAILURE marks the test as failed but does not stop it, so the unchanged picture is still
  // returned to the caller.
  ADD_FAILURE() << "no frame header";
  return jpeg;
}

// A progressive JPEG whose last scan is repeated until it has `scans` scans.
Bytes WithScans(const Bytes& progressive, int scans) {
  // Offsets of the last start-of-scan marker and of the end-of-image marker. The picture must hold
  // both: with either one missing, the ranges cut from these offsets below would be wrong.
  std::size_t lastScan = 0, end = 0;
  int count = 0;
  // Starting at 2 skips the start-of-image marker. Inside coded data an FF byte is followed by a
  // stuffed 00 or a restart marker, so the pairs FF DA and FF D9 do not turn up there.
  for (std::size_t i = 2; i + 1 < progressive.size(); ++i) {
    if (progressive[i] != 0xFF) continue;
    if (progressive[i + 1] == 0xDA) lastScan = i, ++count;
    else if (progressive[i + 1] == 0xD9) end = i;
  }
  // The copy stops short of the end-of-image marker, so that further scans can follow. The marker
  // is put back after the loop.
  Bytes out(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(end));
  const Bytes scan(progressive.begin() + static_cast<std::ptrdiff_t>(lastScan),
                   progressive.begin() + static_cast<std::ptrdiff_t>(end));
  // `count` already holds the scans found, so only the difference is added: with 10 scans present
  // and 150 asked for, the last one is appended 140 times. A picture that has enough scans already
  // gets none.
  for (; count < scans; ++count) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Computes the CRC-32 that PNG puts at the end of each chunk, bit by bit and without a table,
// which is fast enough for the few bytes hashed here.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Appends one whole chunk: length, type, data and checksum. `type` must point to at least four
// characters, as exactly four are copied.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  const auto put32 = [&png](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  // The length counts the data alone, not the type or the checksum, so an empty chunk such as IEND
  // declares 0.
  put32(static_cast<std::uint32_t>(data.size()));
  // An offset is kept rather than a pointer because the inserts below may reallocate the vector.
  // The checksum covers the type and the data but not the length written before them.
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(Crc32(png.data() + start, png.size() - start));
}

// The head of a PNG bomb: a header declaring `width` x `height` RGB pixels, and the first image
// data (a zlib stream's header).
Bytes PngHeader(std::uint32_t width, std::uint32_t height) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<std::uint8_t>(v >> shift));
  // The rest of the header: 8 bits per sample, colour type 2 (RGB), then compression, filter and
  // interlace methods, all 0.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", {0x78, 0x9C});
  PutChunk(png, "IEND", {});
  return png;
}

// An image control's picture property as a form holds it: the class name, then the file's bytes.
std::string PictureData(const std::string& graphicClass, const Bytes& file) {
  // The class name carries its length in one byte before it, so it can have at most 255
  // characters: TJPEGBitmap is stored as 0B and then its 11 letters.
  std::string data(1, static_cast<char>(graphicClass.size()));
  data += graphicClass;
  data.append(file.begin(), file.end());
  std::string text = "{";
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Breaks the line before every 32nd byte, the first included, so that a line holds at most 64
    // hex digits.
    if (i % 32 == 0) text += "\n        ";
    char hex[3];
    // Without the cast a byte such as 0x89 could be sign-extended to FFFFFF89, and the
    // three-character buffer would then keep only the wrong digits FF.
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(data[i]));
    text += hex;
  }
  return text + "}";
}

class DesignLimits : public ::testing::Test {
 protected:
  // Each call rewrites the same form.dfm, so a path returned earlier names the newest form. Run a
  // form before building the next one.
  std::string Form(const std::string& components) {
    const std::string file = dir.File("form.dfm");
    TestSupport::WriteFile(file, "object DesignForm: TForm\n  Width = 120\n  Height = 80\n  ClientHeight = 80\n"
                                 "  ClientWidth = 120\n" +
                                     components + "end\n");
    return file;
  }
  std::string Image(const std::string& graphicClass, const Bytes& file) {
    return "  object Image1: TImage\n    Width = 40\n    Height = 40\n    Picture.Data = " +
           PictureData(graphicClass, file) + "\n  end\n";
  }
  // `sql` is pasted between single quotes as it is, so it must not contain one itself: the quote
  // would end the property's string early.
  std::string Query(const std::string& sql) {
    return "  object Query1: TQuery\n    DatabaseName = '" + database + "'\n    SQL = '" + sql +
           "'\n    Active = True\n  end\n";
  }
  // Check and render with `options`: both fail with `message`.
  void ExpectRefused(const std::string& form, const std::vector<std::string>& options, const std::string& message) {
    for (const char* command : {"check", "render"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> args = {command};
      args.insert(args.end(), options.begin(), options.end());
      // The package file goes before the form, and `render` takes the picture to write as one more
      // argument at the end.
      args.insert(args.end(), {ZELJPGC4_FILE, form});
      if (std::string(command) == "render") args.push_back(dir.File("form.png"));
      const Result r = Zeldesign(args);
      // Status 1 means the work itself failed; a wrong command line gives 2 instead, as the usage
      // case below shows.
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
  }

  // Must stay the first member: members are initialised in the order of their declaration, and
  // `database` takes its path from `dir`.
  TestSupport::TempDir dir;
  std::string database = dir.File("data.db");
  const Bytes photo = TestSupport::ReadFile(ZEL_PHOTO_FILE);
  const Bytes grey = TestSupport::Cjpeg(TestSupport::MakePhotoLike(16, 16, 1), "-grayscale");
};

TEST_F(DesignLimits, PicturesBeyondTheLimitsAreRefusedBeforeTheyAreDecoded) {
  // The message expected for this picture names scan 101 and not the total of 10000, so the
  // refusal comes at the first scan past the limit.
  const Bytes scans = WithScans(TestSupport::Cjpeg(TestSupport::MakePhotoLike(32, 32), "-progressive"), 10000);
  const struct {
    std::string components;
    std::string message;
  } cases[] = {
      // Grey: its 2 GB of 8-bit pixels fit the bitmap's size, so only the limit stops it.
      {Image("TJPEGBitmap", WithFrameSize(grey, 46000, 46000)),
       "Image of 46000 x 46000 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)"},
      {Image("TJPEGBitmap", scans),
       "Scan number 101 exceeds the limit of 100 scans; raise --max-scans (0 for no limit)"},
      {Image("TPNGImage", PngHeader(50000, 50000)),
       "PNG image of 50000 x 50000 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)"},
  };
  // No options are passed, so the defaults apply: 268435456 pixels is 16384 x 16384, while 46000 x
  // 46000 is 2,116,000,000 and 50000 x 50000 is 2,500,000,000.
  for (const auto& c : cases) ExpectRefused(Form(c.components), {}, c.message);

  // The options are zeljpeg's.
  const std::string form = Form(Image("TJPEGBitmap", WithScans(TestSupport::Cjpeg(TestSupport::MakePhotoLike(8, 8),
                                                                                  "-progressive"),
                                                               150)));
  ExpectRefused(form, {}, "Scan number 101 exceeds the limit of 100 scans; raise --max-scans (0 for no limit)");
  // The limit is inclusive: a picture with exactly 150 scans passes a limit of 150.
  const Result raised = Zeldesign({"check", "--max-scans", "150", ZELJPGC4_FILE, form});
  EXPECT_EQ(raised.status, 0) << raised.err;
  // 24 x 16 is 384 pixels, over the limit of 10. This picture keeps its true size, so the option
  // alone causes the refusal.
  ExpectRefused(Form(Image("TJPEGBitmap", photo)), {"--max-pixels", "10"},
                "Image of 24 x 16 pixels exceeds the limit of 10 pixels; raise --max-pixels (0 for no limit)");
  const Result usage = Zeldesign({"check", "--max-scans", "many", ZELJPGC4_FILE, form});
  EXPECT_EQ(usage.status, 2);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves open what follows the first line.
  EXPECT_EQ(usage.err.rfind("zeldesign: --max-scans: 'many' is not a whole number\n", 0), 0u) << usage.err;
}

// A query's values and rows, and a table's images, within the bounds of the data sets.
TEST_F(DesignLimits, DataSetsReadBoundedRowsAndValues) {
  Sqlite(database, "CREATE TABLE photos (id INTEGER PRIMARY KEY, image BLOB);");
  // The blob asked for has 1,000,000,000 bytes, against a default limit of 64 x 1024 x 1024 =
  // 67108864.
  ExpectRefused(Form(Query("SELECT zeroblob(1000000000) AS b")), {},
                "Query1: A value exceeds the limit of 67108864 bytes of a data set; raise --max-data-bytes (0 for no "
                "limit)");
  ExpectRefused(Form(Query("SELECT zeroblob(2000) AS b")), {"--max-data-bytes", "1000"},
                "Query1: A value exceeds the limit of 1000 bytes of a data set; raise --max-data-bytes (0 for no "
                "limit)");
  // A query that never ends is stopped.
  ExpectRefused(Form(Query("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT count(*) FROM n")),
                {"--max-query-ms", "200"},
                "Query1: The statement ran past the limit of 200 milliseconds of a data set; raise --max-query-ms (0 "
                "for no limit)");
  // 20 million rows: the first 1000 are read.
  const std::string rows = Form(Query(
      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 20000000) SELECT x, zeroblob(1000) FROM n"));
  // Too many rows are no error, unlike a value that is too large: the check succeeds on the rows
  // it read. At 1000 bytes a row, all 20 million would come to about 20 GB.
  const Result check = Zeldesign({"check", ZELJPGC4_FILE, rows});
  EXPECT_EQ(check.status, 0) << check.err;

  // The image control on a table decodes under the same limits.
  TestSupport::WriteFile(dir.File("huge.jpg"), WithFrameSize(grey, 46000, 46000));
  // `readfile` belongs to the sqlite3 command-line shell, not to SQL itself, and the picture must
  // be on disk before this runs. The id is left out because SQLite fills in an integer primary
  // key.
  Sqlite(database, "INSERT INTO photos (image) VALUES (readfile('" + dir.File("huge.jpg") + "'));");
  // The picture takes the long way here: the control reads the field `image` through Source1 from
  // Table1. The expected message is the same as for a picture stored in the form.
  ExpectRefused(Form("  object Table1: TTable\n    DatabaseName = '" + database +
                     "'\n    TableName = 'photos'\n    Active = True\n  end\n"
                     "  object Source1: TDataSource\n    DataSet = Table1\n  end\n"
                     "  object Photo: TDBJPEGImage\n    Width = 40\n    Height = 40\n    DataField = 'image'\n"
                     "    DataSource = Source1\n  end\n"),
                {}, "Image of 46000 x 46000 pixels exceeds the limit of 268435456 pixels; raise --max-pixels (0 for no limit)");
}

}  // namespace
