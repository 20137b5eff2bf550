// libexif, loaded on the first EXIF block read (LazyLibrary.hpp): a program that meets no EXIF
// does not pay for loading and linking it. Included after the library's own headers.
#pragma once

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include "LazyLibrary.hpp"

#define exif_content_get_entry(...) ZEL_LAZY_CALL("libexif.so.12", exif_content_get_entry)(__VA_ARGS__)
#define exif_data_get_byte_order(...) ZEL_LAZY_CALL("libexif.so.12", exif_data_get_byte_order)(__VA_ARGS__)
#define exif_data_load_data(...) ZEL_LAZY_CALL("libexif.so.12", exif_data_load_data)(__VA_ARGS__)
#define exif_data_new(...) ZEL_LAZY_CALL("libexif.so.12", exif_data_new)(__VA_ARGS__)
#define exif_data_unref(...) ZEL_LAZY_CALL("libexif.so.12", exif_data_unref)(__VA_ARGS__)
#define exif_data_unset_option(...) ZEL_LAZY_CALL("libexif.so.12", exif_data_unset_option)(__VA_ARGS__)
#define exif_get_long(...) ZEL_LAZY_CALL("libexif.so.12", exif_get_long)(__VA_ARGS__)
#define exif_get_rational(...) ZEL_LAZY_CALL("libexif.so.12", exif_get_rational)(__VA_ARGS__)
#define exif_get_short(...) ZEL_LAZY_CALL("libexif.so.12", exif_get_short)(__VA_ARGS__)
#define exif_get_srational(...) ZEL_LAZY_CALL("libexif.so.12", exif_get_srational)(__VA_ARGS__)
