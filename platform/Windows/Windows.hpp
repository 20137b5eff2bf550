// Windows: the parts of the host's GDI, USER and KERNEL that the package relies on.
#pragma once

#include "WinTypes.hpp"
#include "Kernel.hpp"
#include "Gdi.hpp"
#include "Metafile.hpp"
#include "Ownership.hpp"
#include "PixelSize.hpp"
#include "Window.hpp"
