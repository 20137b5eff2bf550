// TDBNavigator over a real SQLite table: which buttons are enabled in each state of the data set,
// what the buttons do (checked in the file through SQLite itself), the delete confirmation, the
// layout, the look of enabled and disabled buttons, and the navigator in a text form.
#include <memory>
#include <string>
#include <vector>

#include "ControlsFixtures.hpp"
#include "DBCtrls.hpp"
#include "DbFixture.hpp"
#include "Dialogs.hpp"
#include "Forms.hpp"
#include "StdCtrls.hpp"

using namespace ZelPlatform;

namespace ControlsTest {
namespace {

using namespace DBCtrls;
using Graphics::TBitmap;

// The enabled buttons as a string of ten characters, one per button in TNavigateBtn order: the
// button's initial when enabled, '.' when not.
std::string EnabledButtons(const TDBNavigator& navigator) {
  // Must stay in the order of TNavigateBtn. P stands for both Prior and Post, so the position
  // tells them apart: index 1 is Prior and index 7 is Post.
  static const char initials[] = "FPNLIDEPCR";
  std::string out;
  for (int i = 0; i <= nbRefresh; ++i)
    out += navigator.Buttons(static_cast<TNavigateBtn>(i))->Enabled() ? initials[i] : '.';
  return out;
}

class NavigatorTest : public ControlsTest {
 protected:
  // The raw connection creates the tables first, then the data set is pointed at the same file.
  // The table stays closed and the navigator gets no data source, so each test can choose when to
  // connect and open.
  void SetUp() override {
    ControlsTest::SetUp();
    raw = std::make_unique<DbTest::RawDb>(path);
    raw->Exec(
        "CREATE TABLE photos (id INTEGER PRIMARY KEY, name TEXT);"
        "INSERT INTO photos (name) VALUES ('one'), ('two'), ('three');"
        "CREATE TABLE empty (id INTEGER PRIMARY KEY, name TEXT);");
    table = std::make_unique<DB::TTable>(nullptr);
    table->SetDatabaseName(path);
    table->SetTableName("photos");
    source = std::make_unique<DB::TDataSource>(nullptr);
    source->SetDataSet(table.get());
    host = std::make_unique<TTestHost>(nullptr);
    host->SetBounds(0, 0, 250, 30);
    navigator = new TDBNavigator(host.get());
    navigator->SetParent(host.get());
  }
  // Runs against the direction of use: the navigator goes with its host first, then the data
  // source, the table and the raw connection.
  void TearDown() override {
    host.reset();
    source.reset();
    table.reset();
    raw.reset();
    ControlsTest::TearDown();
  }
  // Asks the file through the second connection, so it sees what was really stored and not the
  // data set's buffers. The aggregate returns one row, so front() has something to return.
  std::string Names() { return raw->Column("SELECT group_concat(name, ',') FROM photos").front(); }

  // The path below is initialized from this member, so it has to be declared first; it is also
  // destroyed after the connections to the file.
  TestSupport::TempDir dir;
  std::string path = dir.File("photos.db");
  std::unique_ptr<DbTest::RawDb> raw;
  std::unique_ptr<DB::TTable> table;
  std::unique_ptr<DB::TDataSource> source;
  std::unique_ptr<TTestHost> host;
  TDBNavigator* navigator = nullptr;
};

TEST_F(NavigatorTest, ButtonsFollowTheDataSetsState) {
  EXPECT_EQ(EnabledButtons(*navigator), "..........") << "no data source";
  navigator->SetDataSource(source.get());
  EXPECT_EQ(EnabledButtons(*navigator), "..........") << "closed";
  table->Open();
  EXPECT_EQ(EnabledButtons(*navigator), "..NLIDE..R") << "browsing at the first record";
  table->Next();
  EXPECT_EQ(EnabledButtons(*navigator), "FPNLIDE..R") << "in the middle";
  table->Last();
  EXPECT_EQ(EnabledButtons(*navigator), "FP..IDE..R") << "at the last record";
  table->Edit();
  EXPECT_EQ(EnabledButtons(*navigator), "FP.....PC.") << "editing";
  table->Cancel();
  table->First();
  table->Insert();
  // Dropping the first four characters leaves Insert to Refresh, so this makes no claim about the
  // movement buttons while inserting.
  EXPECT_EQ(EnabledButtons(*navigator).substr(4), "...PC.") << "inserting";
  table->Cancel();
  navigator->SetEnabled(false);
  EXPECT_EQ(EnabledButtons(*navigator), "..........") << "navigator disabled";
  navigator->SetEnabled(true);
  EXPECT_EQ(EnabledButtons(*navigator), "..NLIDE..R");
  source->SetEnabled(false);
  EXPECT_EQ(EnabledButtons(*navigator), "..........") << "data source disabled";
  source->SetEnabled(true);
  table->Close();
  EXPECT_EQ(EnabledButtons(*navigator), "..........") << "closed again";

  // Set while the table is closed; the enabled movement buttons below show that only the editing
  // ones are withheld.
  table->SetReadOnly(true);
  table->Open();
  EXPECT_EQ(EnabledButtons(*navigator), "..NL.....R") << "a read-only table";
  table->Close();
  table->SetReadOnly(false);
  table->SetTableName("empty");
  table->Open();
  EXPECT_EQ(EnabledButtons(*navigator), "....I....R") << "an empty table";

  // A data source that goes away leaves the navigator without one.
  source.reset();
  // The navigator has to be told of the destruction, or its pointer would dangle. The reset in
  // TearDown then finds nothing left to do.
  EXPECT_EQ(navigator->DataSource(), nullptr);
  EXPECT_EQ(EnabledButtons(*navigator), "..........");
}

TEST_F(NavigatorTest, ButtonsMoveAndEditTheDataSet) {
  navigator->SetDataSource(source.get());
  table->Open();
  std::vector<TNavigateBtn> clicked;
  navigator->OnClick = TNavClick::Callable([&](Classes::TObject* sender, TNavigateBtn button) {
    EXPECT_EQ(sender, navigator);
    clicked.push_back(button);
  });
  // Clicking a button (as the mouse will) runs the navigator's action for it.
  navigator->Buttons(nbNext)->Click();
  EXPECT_EQ(table->RecNo(), 2);
  navigator->BtnClick(nbLast);
  EXPECT_EQ(table->RecNo(), 3);
  navigator->BtnClick(nbPrior);
  EXPECT_EQ(table->RecNo(), 2);
  navigator->BtnClick(nbFirst);
  EXPECT_EQ(table->RecNo(), 1);
  EXPECT_EQ(clicked, (std::vector<TNavigateBtn>{nbNext, nbLast, nbPrior, nbFirst}));

  navigator->BtnClick(nbEdit);
  EXPECT_EQ(table->State(), DB::dsEdit);
  table->FieldByName("name")->SetAsString("uno");
  navigator->BtnClick(nbPost);
  // The new name comes from the file, so the post has been written and not merely shown.
  EXPECT_EQ(Names(), "uno,two,three");
  navigator->BtnClick(nbInsert);
  table->FieldByName("name")->SetAsString("zero");
  navigator->BtnClick(nbCancel);
  EXPECT_EQ(table->State(), DB::dsBrowse);
  EXPECT_EQ(Names(), "uno,two,three");

  // Adds a row behind the data set's back; the count can rise to four only if the refresh reads
  // the table again.
  raw->Exec("INSERT INTO photos (name) VALUES ('four')");
  navigator->BtnClick(nbRefresh);
  EXPECT_EQ(table->RecordCount(), 4);

  // A disabled button does nothing when clicked; BtnClick on a closed data set does nothing.
  navigator->BtnClick(nbFirst);
  navigator->Buttons(nbPost)->Click();
  EXPECT_EQ(table->State(), DB::dsBrowse);
  table->Close();
  clicked.clear();
  navigator->BtnClick(nbNext);
  EXPECT_EQ(clicked, (std::vector<TNavigateBtn>{nbNext})) << "OnClick still comes";
}

TEST_F(NavigatorTest, DeleteAsksThroughTheMessageBox) {
  navigator->SetDataSource(source.get());
  table->Open();
  std::vector<std::string> asked;
  int answer = Dialogs::IDCANCEL;
  // The former handler is kept and put back below, because this one refers to local variables of
  // the test.
  const auto previous =
      Dialogs::SetMessageBoxHandlerEx([&](const std::string& text, const std::string& caption, int flags) {
        asked.push_back(caption + ": " + text);
        // The low four bits select the set of buttons; the other flags are left unchecked.
        EXPECT_EQ(flags & 0xF, Dialogs::MB_OKCANCEL);
        return answer;
      });
  navigator->BtnClick(nbDelete);
  EXPECT_EQ(asked, std::vector<std::string>{"Confirm: Delete record?"});
  EXPECT_EQ(Names(), "one,two,three") << "cancelled";
  // The handler holds the variable by reference, so this changes its next reply.
  answer = Dialogs::IDOK;
  navigator->BtnClick(nbDelete);
  // After the deletion the cursor stands on "two", which is why the next one leaves "three".
  EXPECT_EQ(Names(), "two,three");
  navigator->SetConfirmDelete(false);
  navigator->BtnClick(nbDelete);
  EXPECT_EQ(asked.size(), 2u) << "no question without ConfirmDelete";
  EXPECT_EQ(Names(), "three");
  Dialogs::SetMessageBoxHandlerEx(previous);
  // Headless without a handler: the box answers its default button, OK.
  navigator->SetConfirmDelete(true);
  navigator->BtnClick(nbDelete);
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM photos"), "0");
}

TEST_F(NavigatorTest, VisibleButtonsShareTheWidth) {
  navigator->SetBounds(0, 0, 242, 25);
  // Describes each visible button as left+width x height, so gaps, overlaps and a wrong remainder
  // show up in a single comparison.
  auto layout = [&] {
    std::string out;
    for (int i = 0; i <= nbRefresh; ++i) {
      const TNavButton* b = navigator->Buttons(static_cast<TNavigateBtn>(i));
      if (b->Visible())
        out += std::to_string(b->Left()) + "+" + std::to_string(b->Width()) + "x" + std::to_string(b->Height()) + " ";
    }
    return out;
  };
  // 242 / 10 is 24 with 2 left over, and the first two buttons take one extra pixel each: 2 * 25 +
  // 8 * 24 = 242.
  EXPECT_EQ(layout(),
            "0+25x25 25+25x25 50+24x25 74+24x25 98+24x25 122+24x25 146+24x25 170+24x25 194+24x25 "
            "218+24x25 ");
  navigator->SetVisibleButtons({nbPrior, nbNext, nbPost});
  // The same rule with three buttons: 242 / 3 is 80, remainder 2, hence 81, 81 and 80.
  EXPECT_EQ(layout(), "0+81x25 81+81x25 162+80x25 ");
  navigator->SetWidth(90);
  EXPECT_EQ(layout(), "0+30x25 30+30x25 60+30x25 ");
  // With no visible button there is nothing to share the width among; the layout must cope with a
  // count of zero.
  navigator->SetVisibleButtons({});
  EXPECT_EQ(layout(), "");
}

// The bounds of black pixels inside a button (its edge left out), and whether it has grey ones.
struct GlyphPixels {
  bool Black;
  bool Grey;
};
// Uses the button's position as a position in the painted host, which holds while the navigator
// sits at the host's top left corner. Two pixels are cut from each side, so the black and grey of
// the edge aren't taken for a glyph; a 25 x 25 button leaves 21 x 21.
GlyphPixels GlyphOf(TBitmap& painted, const TNavButton& button) {
  TBitmap crop;
  const int w = button.Width() - 4, h = button.Height() - 4;
  FillBitmap(crop, w, h, StdCtrls::clBtnFace);
  crop.Canvas()->CopyRect(Graphics::Rect(0, 0, w, h), painted.Canvas(),
                          Graphics::Bounds(button.Left() + 2, button.Top() + 2, w, h));
  return {BoundsOf(crop, Graphics::clBlack).Width() > 0, BoundsOf(crop, Graphics::clGray).Width() > 0};
}

TEST_F(NavigatorTest, EnabledButtonsShowBlackGlyphsDisabledOnesGrey) {
  navigator->SetDataSource(source.get());
  table->Open();
  TBitmap painted;
  PaintToBitmap(*host, painted);
  // At the first of three records six buttons are enabled and four are not, so both looks are
  // covered in one painting.
  for (int i = 0; i <= nbRefresh; ++i) {
    const TNavButton& button = *navigator->Buttons(static_cast<TNavigateBtn>(i));
    const GlyphPixels glyph = GlyphOf(painted, button);
    EXPECT_EQ(glyph.Black, button.Enabled()) << "button " << i;
    EXPECT_EQ(glyph.Grey, !button.Enabled()) << "button " << i;
  }
}

TEST_F(NavigatorTest, RoundTripsThroughATextForm) {
  const std::string text =
      "object NavForm: TForm\n"
      "  object Photos: TTable\n"
      "    DatabaseName = '" +
      path +
      "'\n"
      "    TableName = 'photos'\n"
      "    Active = True\n"
      "  end\n"
      "  object PhotoSource: TDataSource\n"
      "    DataSet = Photos\n"
      "  end\n"
      "  object Navigator: TDBNavigator\n"
      "    Left = 4\n"
      "    Top = 4\n"
      "    Width = 120\n"
      "    Height = 25\n"
      "    ConfirmDelete = False\n"
      "    DataSource = PhotoSource\n"
      "    VisibleButtons = [nbPrior, nbNext, nbDelete]\n"
      "  end\n"
      "end\n";
  Forms::TForm form(nullptr);
  form.ReadForm(text);
  auto* nav = dynamic_cast<TDBNavigator*>(form.FindComponent("Navigator"));
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(nav->VisibleButtons(), (TButtonSet{nbPrior, nbNext, nbDelete}));
  EXPECT_FALSE(nav->ConfirmDelete());
  ASSERT_NE(nav->DataSource(), nullptr);
  EXPECT_EQ(nav->DataSource()->Name(), "PhotoSource");
  EXPECT_EQ(EnabledButtons(*nav), "..NLIDE..R") << "hidden buttons keep their states";
  // Three visible buttons share 120 pixels, 40 each, and Next comes second after Prior.
  EXPECT_EQ(nav->Buttons(nbNext)->Left(), 40);
  nav->Buttons(nbNext)->Click();
  // Active = True in the text opened the table at record 1, so reaching record 2 shows the whole
  // chain from button through data source to table.
  EXPECT_EQ(dynamic_cast<DB::TDataSet*>(form.FindComponent("Photos"))->RecNo(), 2);

  const std::string written = form.FormText();
  EXPECT_EQ(written.find("TNavButton"), std::string::npos) << "the buttons are the navigator's own";
  Forms::TForm again(nullptr);
  again.ReadForm(written);
  // The second form opens the same file while the first still has it open.
  EXPECT_EQ(again.FormText(), written);
}

}  // namespace
}  // namespace ControlsTest
