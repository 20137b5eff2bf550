// lcms2, loaded on the first ICC profile described (LazyLibrary.hpp): a program that meets no
// profile does not pay for loading and linking it. Included after the library's own header.
#pragma once

#include <lcms2.h>

#include "LazyLibrary.hpp"

#define cmsCloseProfile(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsCloseProfile)(__VA_ARGS__)
#define cmsCreateContext(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsCreateContext)(__VA_ARGS__)
#define cmsDeleteContext(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsDeleteContext)(__VA_ARGS__)
#define cmsGetProfileInfoASCII(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsGetProfileInfoASCII)(__VA_ARGS__)
#define cmsOpenProfileFromMemTHR(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsOpenProfileFromMemTHR)(__VA_ARGS__)
#define cmsSetLogErrorHandlerTHR(...) ZEL_LAZY_CALL("liblcms2.so.2", cmsSetLogErrorHandlerTHR)(__VA_ARGS__)
