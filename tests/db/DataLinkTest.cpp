// Data sources and field data links: the order of the data events, control-driven edits, and a
// form holding a data source and a table written to text and read back.
#include "DBCtrls.hpp"
#include "DbFixture.hpp"

using namespace ZelPlatform;

using namespace DB;
using DBCtrls::TFieldDataLink;
using DbTest::DbFixture;

namespace {

// A stand-in for a data-aware control: logs what its link tells it.
struct Probe {
  explicit Probe(TDataSource* source, const std::string& field, std::vector<std::string>& log) : FLog(log) {
    Link.OnDataChange = TNotifyEvent::Callable([this](TObject*) {
      FLog.push_back("data:" + (Link.Field() && !Link.Field()->IsBlob() ? Link.Field()->AsString() : ""));
    });
    Link.OnEditingChange =
        TNotifyEvent::Callable([this](TObject*) { FLog.push_back(Link.Editing() ? "editing" : "not editing"); });
    Link.OnActiveChange =
        TNotifyEvent::Callable([this](TObject*) { FLog.push_back(Link.Active() ? "active" : "inactive"); });
    Link.OnUpdateData = TNotifyEvent::Callable([this](TObject*) {
      FLog.push_back("update");
      if (!PendingValue.empty()) Link.Field()->SetAsString(PendingValue);
    });
    Link.SetFieldName(field);
    Link.SetDataSource(source);
  }
  TFieldDataLink Link;
  std::string PendingValue;
  std::vector<std::string>& FLog;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(DbFixture, FieldDataLinkEventsComeInTheHostOrder) {
  Log log;
  TTable table(nullptr);
  table.SetDatabaseName(path);
  table.SetTableName("people");
  TDataSource source(nullptr);
  source.OnStateChange = TNotifyEvent::Callable(
      [&](TObject*) { log.push_back("state " + DataSetStateType.Names[static_cast<std::size_t>(source.State())]); });
  source.SetDataSet(&table);
  Probe probe(&source, "name", log);
  EXPECT_FALSE(probe.Link.Active());

  table.Open();
  EXPECT_EQ(log, (Log{"data:Ann", "active", "state dsBrowse"}));
  EXPECT_EQ(probe.Link.Field(), table.FieldByName("name"));
  log.clear();

  table.Next();
  table.Last();
  EXPECT_EQ(log, (Log{"data:Bob", "data:Ed"}));
  log.clear();

  // The control asks to edit, changes its value and the record is posted.
  EXPECT_TRUE(probe.Link.Edit());
  EXPECT_EQ(log, (Log{"editing", "state dsEdit", "data:Ed"}));
  log.clear();
  table.FieldByName("age")->SetAsInteger(1);  // another field: the link is not told
  EXPECT_TRUE(log.empty());
  table.FieldByName("name")->SetAsString("Eddie");  // its own field
  EXPECT_EQ(log, (Log{"data:Eddie"}));
  log.clear();
  probe.PendingValue = "Edward";
  probe.Link.Modified();
  table.Post();
  // Update comes first, and the link's own write inside it does not echo back as a data change.
  EXPECT_EQ(log, (Log{"update", "not editing", "state dsBrowse", "data:Edward"}));
  EXPECT_EQ(raw->Scalar("SELECT name FROM people WHERE id = 5"), "Edward");
  log.clear();

  // Without Modified the link is not asked for its data.
  probe.Link.Edit();
  log.clear();
  table.Post();
  EXPECT_EQ(log, (Log{"not editing", "state dsBrowse", "data:Edward"}));
  log.clear();

  // Inserting and cancelling.
  table.Insert();
  EXPECT_EQ(log, (Log{"editing", "state dsInsert", "data:"}));
  log.clear();
  table.Cancel();
  EXPECT_EQ(log, (Log{"not editing", "state dsBrowse", "data:Edward"}));
  log.clear();

  // Controls disabled: one data change when they are enabled again.
  table.DisableControls();
  table.First();
  table.Next();
  EXPECT_TRUE(log.empty());
  table.EnableControls();
  EXPECT_EQ(log, (Log{"data:Bob"}));
  log.clear();
  table.DisableControls();
  table.DisableControls();
  table.Edit();
  table.EnableControls();
  EXPECT_TRUE(log.empty());  // still disabled once
  table.EnableControls();    // the state that changed meanwhile, then the record
  EXPECT_EQ(log, (Log{"editing", "state dsEdit", "data:Bob"}));
  table.Cancel();
  log.clear();

  probe.Link.Reset();
  EXPECT_EQ(log, (Log{"data:Bob"}));
  log.clear();

  table.Close();
  EXPECT_EQ(log, (Log{"data:", "inactive", "state dsInactive"}));
  EXPECT_EQ(probe.Link.Field(), nullptr);
}

TEST_F(DbFixture, ReadOnlyAndDisabledLinksDoNotEdit) {
  Log log;
  auto table = OpenPeople();
  TDataSource source(nullptr);
  source.SetDataSet(table.get());
  Probe probe(&source, "name", log);
  probe.Link.SetReadOnly(true);
  EXPECT_FALSE(probe.Link.Edit());
  EXPECT_EQ(table->State(), dsBrowse);
  probe.Link.SetReadOnly(false);

  source.SetAutoEdit(false);
  EXPECT_FALSE(probe.Link.Edit());
  EXPECT_EQ(table->State(), dsBrowse);
  source.SetAutoEdit(true);

  // A field that cannot be modified: the link does not edit although the data set could.
  table->FieldByName("name")->SetReadOnly(true);
  EXPECT_FALSE(probe.Link.Edit());
  EXPECT_EQ(table->State(), dsBrowse);
  table->FieldByName("name")->SetReadOnly(false);

  log.clear();
  source.SetEnabled(false);
  EXPECT_EQ(log, (Log{"data:", "inactive"}));  // the link lets go of its field first
  table->Next();
  EXPECT_EQ(log, (Log{"data:", "inactive"}));
}

TEST_F(DbFixture, LinksToAMissingFieldRaiseTheLookupError) {
  auto table = OpenPeople();
  TDataSource source(nullptr);
  source.SetDataSet(table.get());
  TFieldDataLink link;
  link.SetDataSource(&source);
  try {
    link.SetFieldName("nosuch");
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "People: Field 'nosuch' not found");
  }
  EXPECT_EQ(link.Field(), nullptr);
}

TEST_F(DbFixture, DestroyingEitherSideUnlinks) {
  Log log;
  auto table = OpenPeople();
  auto source = std::make_unique<TDataSource>(nullptr);
  source->SetDataSet(table.get());
  {
    Probe probe(source.get(), "name", log);
    EXPECT_EQ(source->DataLinkCount(), 1);
  }
  EXPECT_EQ(source->DataLinkCount(), 0);
  Probe probe(source.get(), "name", log);
  table.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(probe.Link.Active());
  source.reset();
  EXPECT_EQ(probe.Link.DataSource(), nullptr);
}

TEST_F(DbFixture, DataSetEventsComeInOrder) {
  Log log;
  TTable t(nullptr);
  t.SetDatabaseName(path);
  t.SetTableName("people");
  auto record = [&](const char* name) {
    return TDataSetNotifyEvent::Callable([&log, name](TDataSet*) { log.push_back(name); });
  };
  t.BeforeOpen = record("BeforeOpen");
  t.AfterOpen = record("AfterOpen");
  t.BeforeScroll = record("BeforeScroll");
  t.AfterScroll = record("AfterScroll");
  t.BeforeEdit = record("BeforeEdit");
  t.AfterEdit = record("AfterEdit");
  t.BeforePost = record("BeforePost");
  t.AfterPost = record("AfterPost");
  t.BeforeInsert = record("BeforeInsert");
  t.AfterInsert = record("AfterInsert");
  t.OnNewRecord = TDataSetNotifyEvent::Callable([&](TDataSet* ds) {
    log.push_back("OnNewRecord");
    ds->FieldByName("name")->SetAsString("Default");
  });
  t.BeforeDelete = record("BeforeDelete");
  t.AfterDelete = record("AfterDelete");
  t.BeforeClose = record("BeforeClose");
  t.AfterClose = record("AfterClose");
  t.Open();
  t.Next();
  t.Edit();
  t.Post();
  t.Append();
  t.Post();  // the value set by OnNewRecord is written
  t.Delete();
  t.Close();
  EXPECT_EQ(log, (Log{"BeforeOpen",  "AfterOpen",   "AfterScroll", "BeforeScroll", "AfterScroll",  "BeforeEdit",
                      "AfterEdit",   "BeforePost",  "AfterPost",   "BeforeInsert", "BeforeScroll", "OnNewRecord",
                      "AfterInsert", "AfterScroll", "BeforePost",  "AfterPost",    "BeforeDelete", "BeforeScroll",
                      "AfterDelete", "AfterScroll", "BeforeClose", "AfterClose"}));
  EXPECT_EQ(raw->Scalar("SELECT count(*) FROM people WHERE name = 'Default'"), "0");  // posted, then deleted
  EXPECT_EQ(raw->Scalar("SELECT max(id) FROM people"), "5");
}

namespace {

// A form with a handler that the text form names.
class TTestForm : public Classes::TComponent {
 public:
  using TComponent::TComponent;
  static const Classes::TClassInfo* StaticClassInfo() {
    static const Classes::TClassInfo info{
        "TTestForm",
        TComponent::StaticClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TTestForm(owner); },
        {},
        {Classes::PublishedMethod<TDataSetNotifyEvent, TTestForm>("TableAfterOpen", &TTestForm::TableAfterOpen)}};
    return &info;
  }
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  void TableAfterOpen(TDataSet* ds) { Opened.push_back(ds->Name()); }
  std::vector<std::string> Opened;
};

}  // namespace

TEST_F(DbFixture, AFormWithADataSourceAndATableReadsBackFromText) {
  std::string text;
  {
    TTestForm form(nullptr);
    form.SetName("Form1");
    auto* table = new TTable(&form);
    table->SetName("Table1");
    table->SetDatabaseName(path);
    table->SetTableName("people");
    table->SetReadOnly(true);
    table->AfterOpen = TDataSetNotifyEvent::Method(&form, &TTestForm::TableAfterOpen);
    table->Open();
    auto* source = new TDataSource(&form);
    source->SetName("DataSource1");
    source->SetDataSet(table);
    source->SetAutoEdit(false);
    text = Classes::WriteComponentText(&form);
  }
  EXPECT_NE(text.find("TableName = 'people'"), std::string::npos) << text;
  EXPECT_NE(text.find("Active = True"), std::string::npos) << text;
  EXPECT_NE(text.find("DataSet = Table1"), std::string::npos) << text;
  EXPECT_NE(text.find("AfterOpen = TableAfterOpen"), std::string::npos) << text;

  TTestForm form(nullptr);
  Classes::ReadComponentText(text, &form);
  auto* table = Classes::As<TTable>(form.FindComponent("Table1"));
  auto* source = Classes::As<TDataSource>(form.FindComponent("DataSource1"));
  ASSERT_TRUE(table && source);
  EXPECT_TRUE(table->Active());
  EXPECT_TRUE(table->ReadOnly());
  EXPECT_EQ(form.Opened, (std::vector<std::string>{"Table1"}));
  EXPECT_EQ(source->DataSet(), table);
  EXPECT_FALSE(source->AutoEdit());
  EXPECT_EQ(source->State(), dsBrowse);
  EXPECT_EQ(table->FieldByName("name")->AsString(), "Ann");
  // The fields a table makes for itself are not part of the form.
  EXPECT_EQ(form.ComponentCount(), 2);
  EXPECT_EQ(Classes::WriteComponentText(&form), text);
}

TEST_F(DbFixture, MultiRecordLinksShowEachRecordOfTheirWindow) {
  raw->SetBlob("UPDATE people SET photo = ?1 WHERE id = 3", "photo of Cy");
  auto table = OpenPeople();
  TDataSource source(nullptr);
  source.SetDataSet(table.get());
  DB::TDataLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 0);

  table->Last();  // the window follows the current record: Cy, Di, Ed
  EXPECT_EQ(link.ActiveRecord(), 2);
  TField* name = table->FieldByName("name");
  std::vector<std::string> shown;
  for (int i = 0; i < link.RecordCount(); ++i) {
    link.SetActiveRecord(i);
    shown.push_back(name->AsString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Cy", "Di", "Ed"}));
  link.SetActiveRecord(0);
  EXPECT_EQ(table->RecNo(), 5);  // only what the fields show changed
  {
    std::unique_ptr<Classes::TStream> blob(table->CreateBlobStream(table->FieldByName("photo"), bmRead));
    EXPECT_EQ(DbTest::ReadAll(blob.get()), "photo of Cy");
  }
  link.SetActiveRecord(2);
  EXPECT_EQ(name->AsString(), "Ed");

  // An edit works on the current record; other records of the window can be shown but not changed.
  table->Edit();
  name->SetAsString("Edited");
  link.SetActiveRecord(1);
  EXPECT_EQ(name->AsString(), "Di");
  EXPECT_THROW(name->SetAsString("x"), EDatabaseError);
  link.SetActiveRecord(2);
  EXPECT_EQ(name->AsString(), "Edited");
  table->Post();

  link.SetActiveRecord(0);
  table->First();  // moving gives the current record back and moves the window
  EXPECT_EQ(name->AsString(), "Ann");
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_THROW(link.SetActiveRecord(3), EDatabaseError);

  // While inserting, the new record has its place in the window.
  table->Next();
  table->Insert();
  EXPECT_EQ(link.RecordCount(), 3);
  link.SetActiveRecord(0);
  EXPECT_EQ(name->AsString(), "Ann");
  link.SetActiveRecord(2);
  EXPECT_EQ(name->AsString(), "Bob");
  link.SetActiveRecord(1);
  EXPECT_TRUE(name->IsNull());  // the new record
  table->Cancel();
}
