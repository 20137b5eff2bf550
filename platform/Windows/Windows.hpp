// Windows: the parts of the host's GDI, USER and KERNEL that the package relies on.
#pragma once

#include "Gdi.hpp"
#include "Kernel.hpp"
#include "Metafile.hpp"
#include "Ownership.hpp"
#include "PixelSize.hpp"
#include "WinTypes.hpp"
#include "Window.hpp"
