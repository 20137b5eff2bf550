// A shared library with resources of its own, to tell modules apart.
#include "Classes.hpp"

using namespace ZelPlatform;

[[gnu::visibility("default")]] Classes::HINST ResourceModuleInstance() { return Classes::HInstance(); }
