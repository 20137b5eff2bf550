// The data-control grid over a real SQLite table: each record's text in its own panel, blank
// panels past the last record, the current record kept, scrolling, and controls it refuses.
#include <string>
#include <vector>

#include "ControlsFixtures.hpp"

#include "DBCGrids.hpp"
#include "DBCtrls.hpp"
#include "ExtCtrls.hpp"
#include "Forms.hpp"
#include "TestSupport.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using Graphics::TBitmap;
using Graphics::TRect;

// The order matters: SQLite numbers the inserted rows 1 to 4, and the tests take kNames[k] to be
// record k + 1. Four names against six panels leave panels 4 and 5 without a record.
const std::vector<std::string> kNames{"One", "Two", "Three", "Four"};

// Builds a form with a table, a data source, a grid of 3 x 2 panels and one bound text. The form
// owns these components, so the raw pointers are valid only until it is reset. With panels of 60 x
// 30, panel k starts at (k % 3 * 60, k / 3 * 30), which puts panel 4 at (60, 30); the pixel
// positions in the tests rely on this.
class DBCtrlGridTest : public ControlsTest {
 protected:
  void SetUp() override {
    // Runs first so that the counts it takes do not include the form and its controls.
    ControlsTest::SetUp();
    path = dir.File("items.db");
    {
      // The query has its own scope so that it is gone before the table opens the same database.
      DB::TQuery make(nullptr);
      make.SetDatabaseName(path);
      make.SetCreateDatabase(true);
      make.SetSQL("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT)");
      make.ExecSQL();
      for (std::size_t i = 0; i < kNames.size(); ++i) {
        make.SetSQL("INSERT INTO items (name) VALUES ('" + kNames[i] + "')");
        make.ExecSQL();
      }
    }
    host = std::make_unique<Forms::TForm>(nullptr);
    // The names are needed by the test that writes the form as text and then looks up the copies
    // with FindComponent.
    host->SetName("GridForm");
    host->SetBounds(0, 0, 200, 80);
    table = new DB::TTable(host.get());
    table->SetName("Table1");
    table->SetDatabaseName(path);
    table->SetTableName("items");
    source = new DB::TDataSource(host.get());
    source->SetName("Source1");
    source->SetDataSet(table);
    grid = new DBCGrids::TDBCtrlGrid(host.get());
    grid->SetName("Grid1");
    grid->SetColCount(3);
    grid->SetRowCount(2);
    grid->SetPanelWidth(60);
    grid->SetPanelHeight(30);
    grid->SetDataSource(source);
    grid->SetParent(host.get());
    text = new DBCtrls::TDBText(host.get());
    text->SetName("Text1");
    text->SetBounds(5, 5, 50, 20);
    text->SetColor(Graphics::clWhite);
    text->SetDataSource(source);
    text->SetDataField("name");
    text->SetParent(grid);
    // Opened last, with the whole chain from table to text connected, so each test starts with
    // record One current in panel 0.
    table->Open();
  }
  void TearDown() override {
    // The form and all it owns must go before the base class compares its counts, or they would be
    // reported as left alive.
    host.reset();
    ControlsTest::TearDown();
  }

  // The grid as painted now.
  std::unique_ptr<TBitmap> Paint() {
    // Left empty so that PaintToBitmap gives it the form's size. The grid sits at (0, 0) of the
    // form, so PanelRect can be used directly as bitmap coordinates.
    auto bitmap = std::make_unique<TBitmap>();
    PaintToBitmap(*host, *bitmap);
    return bitmap;
  }
  // Right and Bottom are exclusive, and an empty rectangle compares as equal.
  static bool SameArea(TBitmap& a, TBitmap& b, const TRect& r) {
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (PixelOf(a, x, y) != PixelOf(b, x, y)) return false;
    return true;
  }
  static bool Plain(TBitmap& a, const TRect& r, Graphics::TColor colour) {
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (PixelOf(a, x, y) != colour) return false;
    return true;
  }

  TestSupport::TempDir dir;
  std::string path;
  std::unique_ptr<Forms::TForm> host;
  DB::TTable* table = nullptr;
  DB::TDataSource* source = nullptr;
  DBCGrids::TDBCtrlGrid* grid = nullptr;
  DBCtrls::TDBText* text = nullptr;
};

TEST_F(DBCtrlGridTest, EachPanelShowsItsOwnRecordAndThoseAfterTheLastAreBlank) {
  EXPECT_EQ(grid->DataLink()->BufferCount(), 6) << "one record per panel";
  EXPECT_EQ(grid->BoundsRect(), Graphics::Rect(0, 0, 180, 60));
  EXPECT_EQ(grid->PanelIndex(), 0);
  EXPECT_EQ(text->Parent(), grid->Panel()) << "controls put on the grid go onto its panel";
  // Serves as the reference for the whole test. It is painted while One is current, so panel 0
  // shows the live controls and panels 1 to 3 show copies.
  const std::unique_ptr<TBitmap> first = Paint();

  // After painting the fields show the current record again.
  EXPECT_EQ(table->FieldByName("name")->AsString(), "One");
  EXPECT_EQ(grid->DataLink()->ActiveRecord(), 0);
  EXPECT_EQ(text->Caption(), "One");
  EXPECT_FALSE(text->ControlState().Contains(Controls::csPaintCopy));

  // Each copy equals what the live controls paint when its record is the current one.
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(kNames[static_cast<std::size_t>(k)]);
    // Record numbers start at 1 and panel indexes at 0. All four records fit into the six panels,
    // so nothing scrolls and record k + 1 stays in panel k.
    table->SetRecNo(k + 1);
    EXPECT_EQ(grid->PanelIndex(), k);
    const std::unique_ptr<TBitmap> live = Paint();
    EXPECT_TRUE(SameArea(*first, *live, grid->PanelRect(k)));
    // The same offset and size as the text's own bounds: for panel 1, which starts at x = 60, this
    // is (65, 5) to (115, 25). The text's background is white, so any other colour there comes
    // from the drawn name.
    const TRect label = Graphics::Bounds(grid->PanelRect(k).Left + 5, grid->PanelRect(k).Top + 5, 50, 20);
    EXPECT_FALSE(Plain(*live, label, Graphics::clWhite)) << "the record's text is drawn";
  }
  // Different records show different text: the label of panel 0 differs from that of panel 1.
  bool differ = false;
  // Guards against copies that all show the same record. The second pixel lies 60 further right,
  // one panel width, and the search stops at the first difference.
  for (int y = 5; y < 25 && !differ; ++y)
    for (int x = 5; x < 55 && !differ; ++x) differ = PixelOf(*first, x, y) != PixelOf(*first, x + 60, y);
  EXPECT_TRUE(differ);
  // Silver all over also shows that the white text control is not painted where there is no
  // record.
  for (int k = 4; k < 6; ++k) EXPECT_TRUE(Plain(*first, grid->PanelRect(k), Graphics::clSilver)) << "panel " << k;
}

TEST_F(DBCtrlGridTest, MovingTheDataSetScrollsTheWindowOfPanels) {
  grid->SetRowCount(1);  // three panels over four records
  EXPECT_EQ(grid->DataLink()->BufferCount(), 3);
  table->Last();
  EXPECT_EQ(grid->PanelIndex(), 2) << "the last record in the last panel";
  const std::unique_ptr<TBitmap> atLast = Paint();
  // The three panels now hold Two, Three and Four. Going back two records from Four reaches Two,
  // which is still in view, so the current panel moves and the window does not.
  table->Prior();
  table->Prior();
  EXPECT_EQ(grid->PanelIndex(), 0) << "Two, the first record of the window, is current";
  EXPECT_EQ(text->Caption(), "Two");
  const std::unique_ptr<TBitmap> atSecond = Paint();
  EXPECT_TRUE(SameArea(*atLast, *atSecond, grid->PanelRect(0))) << "the copy of Two equals the live Two";
  // Panel 1 counts from the first record in view, Two, and therefore stands for Three.
  grid->SetPanelIndex(1);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Three") << "choosing a panel moves the data set";
}

TEST_F(DBCtrlGridTest, APressOnAPanelMakesItsRecordCurrent) {
  // A press at (x, y) of the grid's client area, as the window system delivers it.
  auto press = [&](int x, int y) {
    // The release follows at once so that no press is still pending when the next one arrives.
    grid->Perform(Windows::WM_LBUTTONDOWN, Windows::MK_LBUTTON, Windows::MakeLParam(x, y));
    grid->Perform(Windows::WM_LBUTTONUP, 0, Windows::MakeLParam(x, y));
  };
  // The panel is y / 30 * 3 + x / 60 in whole numbers: (130, 10) gives 0 * 3 + 2 = 2, and (10, 40)
  // gives 1 * 3 + 0 = 3.
  press(130, 10);  // panel 2
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Three");
  EXPECT_EQ(grid->PanelIndex(), 2);
  press(10, 40);  // panel 3
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Four");
  press(70, 40);  // panel 4: past the last record
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Four");
  // The point lies in panel 0, so a button that did choose would make One current.
  grid->Perform(Windows::WM_RBUTTONDOWN, Windows::MK_RBUTTON, Windows::MakeLParam(10, 10));
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Four") << "only the left button chooses";
}

TEST_F(DBCtrlGridTest, OnlyReplicatableControlsGoOnThePanel) {
  TFillControl plain(nullptr);
  try {
    plain.SetParent(grid);
    FAIL() << "accepted";
  } catch (const Controls::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Control cannot be used in a DBCtrlGrid");
  }
  // The refusal must leave no link behind, since the control is a local that ends with this test.
  EXPECT_EQ(plain.Parent(), nullptr);
  // Naming the panel directly must not get round the check made when the grid itself is the
  // parent.
  EXPECT_THROW(plain.SetParent(grid->Panel()), Controls::EInvalidOperation);
  auto* image = new ExtCtrls::TImage(host.get());
  image->SetParent(grid);
  EXPECT_EQ(image->Parent(), grid->Panel()) << "an image is replicatable";
}

TEST_F(DBCtrlGridTest, DestroyingTheDataSourceLeavesTheGridWithout) {
  // The form owns the source, but it may be deleted earlier; the grid and the text must then drop
  // their references. The fixture's own pointer is dead from here on.
  delete source;
  EXPECT_EQ(grid->DataSource(), nullptr);
  EXPECT_EQ(text->DataSource(), nullptr);
  const std::unique_ptr<TBitmap> painted = Paint();
  // Starts at panel 1 because panel 0 holds the live text control, whose white background is not
  // silver.
  for (int k = 1; k < 6; ++k) EXPECT_TRUE(Plain(*painted, grid->PanelRect(k), Graphics::clSilver));
}

TEST_F(DBCtrlGridTest, AGridReadFromTextPutsItsControlsOnThePanel) {
  const std::string written = host->FormText();
  EXPECT_NE(written.find("    object Text1: TDBText"), std::string::npos) << "nested in the grid:\n" << written;
  Forms::TForm copy(nullptr);
  copy.ReadForm(written);
  auto* grid2 = dynamic_cast<DBCGrids::TDBCtrlGrid*>(copy.FindComponent("Grid1"));
  auto* text2 = dynamic_cast<DBCtrls::TDBText*>(copy.FindComponent("Text1"));
  ASSERT_NE(grid2, nullptr);
  ASSERT_NE(text2, nullptr);
  EXPECT_EQ(text2->Parent(), grid2->Panel());
  EXPECT_EQ(grid2->BoundsRect(), grid->BoundsRect());
  EXPECT_EQ(grid2->PanelCount(), 6);
  // The reference has to resolve to the copy's own Source1, not to the one on the form that was
  // written.
  EXPECT_EQ(grid2->DataSource(), copy.FindComponent("Source1"));
  EXPECT_EQ(copy.FormText(), written);
  // A control without csReplicatable in a grid's text is refused like one placed in code, and
  // nothing of the form is left.
  std::string bad = written;
  const std::string after = "    RowCount = 2\n";
  // Inserted straight after a property line of the grid, so the inner grid is read as its child.
  bad.insert(bad.find(after) + after.size(), "    object Inner: TDBCtrlGrid\n    end\n");
  Forms::TForm refused(nullptr);
  try {
    refused.ReadForm(bad);
    ADD_FAILURE() << "accepted";
  } catch (const Classes::EParserError& e) {
    EXPECT_EQ(e.Message(), "Control cannot be used in a DBCtrlGrid");
  }
  // Components read before the refused one, such as the table, must be gone as well.
  EXPECT_EQ(refused.ComponentCount(), 0);
}

// Counts past the grid's bounds, from code or from a form's text, are refused before any panel or
// record buffer is made; panel sizes are kept within bounds, so the grid's size cannot overflow.
TEST_F(DBCtrlGridTest, CountsAndSizesOutOfBoundsAreRefusedOrKeptWithin) {
  const struct {
    const char* property;
    const char* value;
    const char* message;
  } cases[] = {
      {"ColCount", "0", "A data-control grid has at least one column"},
      {"ColCount", "101", "A data-control grid has at most 100 columns"},
      {"RowCount", "888888888", "A data-control grid has at most 100 rows"},
  };
  const std::string written = host->FormText();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.property + std::string(" = ") + c.value);
    std::string form = written;
    const std::string line = "    RowCount = 2\n";
    // The case's line takes the place of the RowCount line, so it is read as a property of the
    // grid in either case.
    form.replace(form.find(line), line.size(), "    " + std::string(c.property) + " = " + c.value + "\n");
    Forms::TForm refused(nullptr);
    try {
      refused.ReadForm(form);
      ADD_FAILURE() << "accepted";
    } catch (const SysUtils::Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    EXPECT_EQ(refused.ComponentCount(), 0);
  }
  // 100 is the largest count accepted, just below the 101 refused above, and 100 x 100 gives the
  // 10000 panels expected.
  grid->SetColCount(100);
  grid->SetRowCount(100);
  // Unlike the counts, an excessive size is reduced and not refused. Taken as it stands, 100
  // panels of 2^30 pixels would go far beyond a 32-bit width.
  grid->SetPanelWidth(1 << 30);
  grid->SetPanelHeight(1 << 30);
  EXPECT_EQ(grid->PanelCount(), 10000);
  EXPECT_EQ(grid->PanelWidth(), DBCGrids::TDBCtrlGrid::kMaxPanelSize);
  EXPECT_EQ(grid->Width(), 100 * DBCGrids::TDBCtrlGrid::kMaxPanelSize);
}

}  // namespace
}  // namespace ControlsTest
