// TurboJPEG, loaded on the first lossless transform (LazyLibrary.hpp): the commands that never
// transform do not pay for loading and linking it. Included after the library's own header.
#pragma once

#include <turbojpeg.h>

#include "LazyLibrary.hpp"

#define tjDecompressHeader3(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjDecompressHeader3)(__VA_ARGS__)
#define tjDestroy(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjDestroy)(__VA_ARGS__)
#define tjFree(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjFree)(__VA_ARGS__)
#define tjGetErrorCode(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjGetErrorCode)(__VA_ARGS__)
#define tjGetErrorStr2(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjGetErrorStr2)(__VA_ARGS__)
#define tjInitTransform(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjInitTransform)(__VA_ARGS__)
#define tjTransform(...) ZEL_LAZY_CALL("libturbojpeg.so.0", tjTransform)(__VA_ARGS__)
