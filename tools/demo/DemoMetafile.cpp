// Writes a small drawing as an enhanced metafile: zel_demo_metafile OUTPUT.emf
#include <cstdio>
#include <exception>

#include "Graphics.hpp"

using namespace ZelPlatform;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zel_demo_metafile OUTPUT.emf\n");
    return 2;
  }
  try {
    Graphics::TMetafile meta;
    // The metafile's size is given in hundredths of a millimetre, so 16000 is 160 mm.
    meta.SetMMWidth(16000);  // 160 x 100 mm
    meta.SetMMHeight(10000);
    {
      // The canvas records into the metafile and hands the drawing over when it is destroyed, so
      // this block must close before SaveToFile runs.
      Graphics::TMetafileCanvas canvas(&meta, 0, "zel_demo_metafile", "Shapes and text");
      canvas.Brush()->SetColor(Graphics::clNavy);
      canvas.Rectangle(20, 20, 300, 180);
      // A TColor holds blue, green and red from high byte to low: 0x00D7FF is red 255, green 215,
      // blue 0.
      canvas.Brush()->SetColor(static_cast<Graphics::TColor>(0x00D7FF));  // gold
      canvas.Ellipse(200, 60, 420, 300);
      // Pen changes affect only later shapes, so the line and the polygon's outline are maroon.
      canvas.Pen()->SetColor(Graphics::clMaroon);
      canvas.Pen()->SetWidth(5);
      canvas.MoveTo(40, 330);
      canvas.LineTo(560, 40);
      canvas.Brush()->SetColor(Graphics::clGreen);
      canvas.Polygon({Graphics::Point(420, 320), Graphics::Point(580, 340), Graphics::Point(500, 200)});
      canvas.Font()->SetSize(28);
      canvas.Font()->SetStyle(Graphics::fsBold);
      canvas.Brush()->SetColor(Graphics::clWhite);
      canvas.TextOut(30, 250, "Zeljpgc4");
    }
    meta.SaveToFile(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zel_demo_metafile: %s\n", e.what());
    return 1;
  }
  return 0;
}
