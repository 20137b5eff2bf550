// The package Zeljpgc4: its units in the order they are initialised. Programs that link the
// library get the units initialised at start; a design environment loads it with LoadPackage.
#include "Jpeg_reg.hpp"
#include "Packages.hpp"
#include "Zeldbjpg.hpp"
#include "Zeljpeg.hpp"
#include "Zelqrjpg.hpp"

using namespace ZelPlatform;

namespace {

const Packages::TPackageUnit kUnits[] = {
    {"Jpeglib", nullptr, nullptr, nullptr},
    {"Zelmeta", nullptr, nullptr, nullptr},
    {"Zeljpeg", &Zeljpeg::InitializeUnit, &Zeljpeg::FinalizeUnit, nullptr},
    {"Zeldbjpg", nullptr, &Zeldbjpg::FinalizeUnit, nullptr},
    {"Zelqrjpg", &Zelqrjpg::InitializeUnit, &Zelqrjpg::FinalizeUnit, nullptr},
    {"Jpeg_reg", nullptr, nullptr, &Jpeg_reg::Register},
};

const Packages::TPackageInfo kPackage{"Zeljpgc4", kUnits, std::size(kUnits)};

}  // namespace

ZEL_DEFINE_PACKAGE(kPackage);
