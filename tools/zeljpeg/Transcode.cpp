#include "Transcode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The codec library's own API: transcoding goes through its coefficient reading and writing.
#include <jerror.h>
#include <jpeglib.h>

#include "SysUtils.hpp"

using namespace ZelPlatform;

namespace ZeljpegTool {

namespace {

// The library leaves a fatal error through a jump; nothing between the jump point and the error
// has a destructor to run (the codec objects are C structures released after the jump).
struct JumpingErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void JumpOnError(j_common_ptr common) {
  auto* errors = reinterpret_cast<JumpingErrors*>(common->err);
  (*common->err->format_message)(common, errors->message);
  std::longjmp(errors->jump, 1);
}
extern "C" void IgnoreMessage(j_common_ptr) {}

struct Transcoder {
  JumpingErrors errors{};
  jpeg_decompress_struct source{};
  jpeg_compress_struct target{};
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  bool sourceMade = false, targetMade = false;

  ~Transcoder() {
    if (targetMade) jpeg_destroy_compress(&target);
    if (sourceMade) jpeg_destroy_decompress(&source);
    std::free(output);
  }

  // False after a codec error, whose message is in errors.message.
  bool Run(const std::vector<std::uint8_t>& jpeg) {
    source.err = jpeg_std_error(&errors.manager);
    target.err = &errors.manager;
    errors.manager.error_exit = JumpOnError;
    errors.manager.output_message = IgnoreMessage;
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&source);
    sourceMade = true;
    jpeg_create_compress(&target);
    targetMade = true;
    jpeg_mem_src(&source, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(&source, JPEG_COM, 0xFFFF);
    for (int m = 0; m < 16; ++m) jpeg_save_markers(&source, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&source, TRUE);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    jpeg_copy_critical_parameters(&source, &target);
    target.optimize_coding = TRUE;
    jpeg_mem_dest(&target, &output, &outputSize);
    jpeg_write_coefficients(&target, coefficients);
    for (jpeg_saved_marker_ptr m = source.marker_list; m; m = m->next) {
      // The markers the library writes itself are not copied twice.
      if (target.write_JFIF_header && m->marker == JPEG_APP0 && m->data_length >= 5 &&
          std::memcmp(m->data, "JFIF", 5) == 0)
        continue;
      if (target.write_Adobe_marker && m->marker == JPEG_APP0 + 14 && m->data_length >= 5 &&
          std::memcmp(m->data, "Adobe", 5) == 0)
        continue;
      jpeg_write_marker(&target, m->marker, m->data, m->data_length);
    }
    jpeg_finish_compress(&target);
    jpeg_finish_decompress(&source);
    return true;
  }
};

}  // namespace

std::vector<std::uint8_t> OptimizedCoding(const std::vector<std::uint8_t>& jpeg) {
  auto transcoder = std::make_unique<Transcoder>();
  if (!transcoder->Run(jpeg)) throw SysUtils::Exception(transcoder->errors.message);
  return std::vector<std::uint8_t>(transcoder->output, transcoder->output + transcoder->outputSize);
}

}  // namespace ZeljpegTool
