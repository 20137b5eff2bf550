// TObject identity and the verifying cast, TPersistent, TComponent ownership, names and free
// notification, method-pointer events, published property tables and the class registry.
#include <gtest/gtest.h>

#include <memory>

#include "Classes.hpp"
#include "FormFixtures.hpp"

using namespace ZelPlatform;

using namespace Classes;
using Fixtures::TTestForm;
using Fixtures::TTestItem;

// A cast can be asked for through a plain TObject pointer, so the answer must come from the
// object's own class record, not from the pointer's static type. TTestItem and TTestForm both
// derive from TComponent but not from each other, which makes TTestForm the wrong sibling for the
// failing cases.
TEST(ClassesIdentity, ClassNameInheritanceAndVerifyingCast) {
  TTestItem item(nullptr);
  TObject* asObject = &item;
  EXPECT_EQ(asObject->ClassName(), "TTestItem");
  EXPECT_TRUE(item.InheritsFrom(TComponent::StaticClassInfo()));
  EXPECT_TRUE(item.InheritsFrom(TPersistent::StaticClassInfo()));
  EXPECT_FALSE(item.InheritsFrom(TTestForm::StaticClassInfo()));

  EXPECT_EQ(As<TTestItem>(asObject), &item);
  EXPECT_EQ(As<TComponent>(asObject), &item);
  EXPECT_THROW(As<TTestForm>(asObject), SysUtils::EInvalidCast);
  // The cast to const TObject* picks the const form of As, which must refuse a wrong class in the
  // same way.
  EXPECT_THROW(As<TStream>(static_cast<const TObject*>(asObject)), SysUtils::EInvalidCast);
  // Null passes through as null instead of raising, so callers must still check the result when
  // the input may be null.
  EXPECT_EQ(As<TTestForm>(static_cast<TObject*>(nullptr)), nullptr);
  try {
    As<TTestForm>(asObject);
  } catch (const SysUtils::Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid class typecast");
  }
}

TEST(ClassesPersistent, AssignRefusesWithTheClassNames) {
  TTestItem item(nullptr);
  TTestForm form(nullptr);
  try {
    // The target is the object Assign is called on and the source is its argument, so the message
    // names the item first and the form second.
    form.Assign(&item);
    // Reaching this line means nothing was thrown; without it the test would pass quietly, because
    // the message check sits in the catch block.
    ADD_FAILURE() << "Assign did not raise";
  } catch (const SysUtils::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TTestItem to a TTestForm");
  }
  try {
    // A null source has no class name to report, so the message says nil in its place.
    item.Assign(nullptr);
    ADD_FAILURE() << "Assign did not raise";
  } catch (const SysUtils::EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TTestItem");
  }
}

TEST(ClassesOwnership, OwnerDestroysWhatItOwns) {
  int destroyed = 0;
  auto* owner = new TTestForm(nullptr);
  auto* a = new TTestItem(owner);
  auto* b = new TTestItem(owner);
  auto* grandchild = new TTestItem(b);
  // All three items share one counter. The form itself has none, so the highest possible total is
  // 3.
  for (TTestItem* i : {a, b, grandchild}) i->DestroyCount = &destroyed;
  // ComponentCount covers direct children only: grandchild belongs to b, so the form counts 2 and
  // not 3.
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(a->Owner(), owner);
  EXPECT_EQ(owner->Components(1), b);
  EXPECT_EQ(grandchild->Owner(), b);
  // Valid indexes run from 0 to ComponentCount() - 1, here 0 and 1, so 2 and -1 test both edges.
  EXPECT_THROW(owner->Components(2), EListError);
  EXPECT_THROW(owner->Components(-1), EListError);

  delete a;  // a component destroyed on its own leaves its owner's list
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(owner->ComponentCount(), 1);
  // The list closes up after a removal: b moves from index 1 to index 0. Code that deletes while
  // walking upwards by index would skip a component.
  EXPECT_EQ(owner->Components(0), b);

  // Destruction runs down the tree: the form destroys b, and b destroys grandchild. With a already
  // counted, the total goes from 1 to 3.
  delete owner;
  EXPECT_EQ(destroyed, 3);
}

TEST(ClassesOwnership, InsertAndRemoveMoveAComponentBetweenOwners) {
  TTestForm first(nullptr), second(nullptr);
  auto* item = new TTestItem(&first);
  // A component has at most one owner, so inserting it here must also take it off first's list.
  // Otherwise both forms would destroy it.
  second.InsertComponent(item);
  EXPECT_EQ(item->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  second.InsertComponent(item);  // inserting again into the same owner changes nothing
  EXPECT_EQ(second.ComponentCount(), 1);
  first.RemoveComponent(item);  // not first's: ignored
  EXPECT_EQ(item->Owner(), &second);
  second.RemoveComponent(item);
  EXPECT_EQ(item->Owner(), nullptr);
  // RemoveComponent gives up ownership without destroying, so from then on the caller has to
  // delete the item.
  delete item;
}

TEST(ClassesNames, ValidationAndDuplicates) {
  TTestForm owner(nullptr);
  auto* a = new TTestItem(&owner);
  // The empty string is accepted because it stands for an unnamed component. Letters, digits and
  // underscores are fine as long as a digit does not come first.
  for (const char* good : {"Button1", "_x", "a_1_B", ""}) {
    EXPECT_NO_THROW(a->SetName(good)) << good;
    EXPECT_EQ(a->Name(), good);
  }
  // One case for each rule: leading digit, inner space, dot, hyphen, bytes outside ASCII, and
  // leading space. Names are not trimmed, so the last one fails rather than becoming "lead".
  for (const char* bad : {"1abc", "a b", "a.b", "x-y", "caf\xc3\xa9", " lead"}) {
    try {
      a->SetName(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + bad + "' is not a valid component name");
    }
  }
  a->SetName("Item");
  auto* b = new TTestItem(&owner);
  try {
    b->SetName("ITEM");  // names compare without case
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named ITEM already exists");
  }
  // A refused SetName leaves the old name in place, here the empty one that b was created with.
  EXPECT_EQ(b->Name(), "");
  EXPECT_NO_THROW(a->SetName("item"));  // a new case of its own name is no duplicate
  EXPECT_EQ(owner.FindComponent("ITEM"), a);
  // b is unnamed at this point, yet looking up the empty string must not find it: unnamed
  // components can't be reached by name.
  EXPECT_EQ(owner.FindComponent(""), nullptr);

  // The same name under another owner is fine; moving it next to its namesake is not.
  TTestForm other(nullptr);
  auto* c = new TTestItem(&other);
  c->SetName("Item");
  EXPECT_THROW(owner.InsertComponent(c), EComponentError);
  // The name check comes before the move takes effect, so c stays with its old owner, which still
  // destroys it.
  EXPECT_EQ(c->Owner(), &other);
}

// An owner finds its components by name however they got it, and no longer once they were renamed,
// moved to another owner or destroyed.
TEST(ClassesNames, AnOwnerFindsWhatItOwnsByItsCurrentName) {
  TTestForm owner(nullptr), other(nullptr);
  auto* a = new TTestItem(nullptr);
  a->SetName("Before");
  owner.InsertComponent(a);  // named before it had an owner
  EXPECT_EQ(owner.FindComponent("before"), a);
  a->SetName("After");
  EXPECT_EQ(owner.FindComponent("Before"), nullptr);
  EXPECT_EQ(owner.FindComponent("AFTER"), a);
  auto* b = new TTestItem(&owner);
  b->SetName("Before");  // the old name is free again
  EXPECT_EQ(owner.FindComponent("Before"), b);
  other.InsertComponent(a);
  EXPECT_EQ(owner.FindComponent("After"), nullptr);
  EXPECT_EQ(other.FindComponent("After"), a);
  a->SetName("");
  EXPECT_EQ(other.FindComponent("After"), nullptr);
  delete b;
  EXPECT_EQ(owner.FindComponent("Before"), nullptr);
  auto* c = new TTestItem(&owner);
  EXPECT_NO_THROW(c->SetName("Before"));
}

TEST(ClassesTag, HoldsAnyInteger) {
  TComponent c(nullptr);
  EXPECT_EQ(c.Tag(), 0);
  c.SetTag(-12345);
  EXPECT_EQ(c.Tag(), -12345);
}

// Free notification must hold whichever side goes first; ASan reports any dangling use.
TEST(ClassesFreeNotification, WatchedComponentDestroyedFirst) {
  auto* watcher = new TTestItem(nullptr);
  auto* watched = new TTestItem(nullptr);
  // SetPeer asks watched to tell watcher when it is destroyed; storing the pointer alone would
  // leave it dangling after the delete.
  watcher->SetPeer(watched);
  delete watched;
  EXPECT_EQ(watcher->Peer(), nullptr);
  ASSERT_EQ(watcher->Removed.size(), 1u);
  // The recorded pointer is compared by address only. The object behind it is gone and must not be
  // dereferenced.
  EXPECT_EQ(watcher->Removed[0], watched);
  delete watcher;
}

TEST(ClassesFreeNotification, WatcherDestroyedFirst) {
  auto* watcher = new TTestItem(nullptr);
  auto* watched = new TTestItem(nullptr);
  watcher->SetPeer(watched);
  delete watcher;
  // The watched component was told and keeps no link back to the dead watcher.
  ASSERT_EQ(watched->Removed.size(), 1u);
  EXPECT_EQ(watched->Removed[0], watcher);
  delete watched;
}

TEST(ClassesFreeNotification, MutualAndRepeatedRequests) {
  auto* a = new TTestItem(nullptr);
  auto* b = new TTestItem(nullptr);
  a->SetPeer(b);
  b->SetPeer(a);
  // b->SetPeer(a) has already made this same request, so this call repeats it. If requests were
  // counted, b would be told twice and the size check below would see 2.
  a->FreeNotification(b);  // asking twice links once
  a->FreeNotification(a);  // asking about oneself does nothing
  delete a;
  EXPECT_EQ(b->Peer(), nullptr);
  EXPECT_EQ(b->Removed.size(), 1u);
  delete b;
}

TEST(ClassesFreeNotification, RemovedRequestIsNotTold) {
  auto* watcher = new TTestItem(nullptr);
  auto* watched = new TTestItem(nullptr);
  // Calling FreeNotification directly leaves Peer unset, so the Removed list is the only trace a
  // notification could leave. Neither item has an owner that might pass the news on.
  watcher->FreeNotification(watched);
  watcher->RemoveFreeNotification(watched);
  delete watched;
  EXPECT_TRUE(watcher->Removed.empty());
  delete watcher;
}

TEST(ClassesFreeNotification, AcrossOwnersAndWithinOneOwner) {
  // A watcher outside a form and a sibling inside it both lose their reference when the form goes.
  auto* outside = new TTestItem(nullptr);
  auto* form = new TTestForm(nullptr);
  auto* early = new TTestItem(form);
  auto* late = new TTestItem(form);
  outside->SetPeer(late);
  early->SetPeer(late);  // late is destroyed before early (last created goes first)
  // The two siblings now refer to each other. When late goes, early's Peer is cleared, so early's
  // own destruction has no dead object to reach for.
  late->SetPeer(early);
  delete form;
  EXPECT_EQ(outside->Peer(), nullptr);
  delete outside;

  // Siblings hear of each other's removal through their owner even without asking.
  TTestForm owner(nullptr);
  auto* x = new TTestItem(&owner);
  auto* y = new TTestItem(&owner);
  // Neither x nor y has called SetPeer, so the entry in y's list can only have come by way of the
  // shared owner.
  delete x;
  ASSERT_EQ(y->Removed.size(), 1u);
  EXPECT_EQ(y->Removed[0], x);
}

TEST(ClassesEvents, UnassignedAssignedComparedCleared) {
  TTestForm form(nullptr), other(nullptr);
  TTestItem sender(nullptr);
  TNotifyEvent e;
  EXPECT_FALSE(e.Assigned());
  EXPECT_FALSE(static_cast<bool>(e));
  // A default-built event and one built from nullptr are the same unassigned value, so either
  // spelling can be used in comparisons.
  EXPECT_EQ(e, TNotifyEvent());
  EXPECT_EQ(e, TNotifyEvent(nullptr));

  // A method event is a pair of object and member function. The checks below vary one half at a
  // time, and a change in either makes the events differ.
  e = TNotifyEvent::Method(&form, &TTestForm::HandleChange);
  ASSERT_TRUE(e.Assigned());
  e(&sender);
  EXPECT_EQ(form.Changes, 1);
  EXPECT_EQ(form.LastSender, &sender);
  EXPECT_EQ(e.Data(), &form);

  EXPECT_EQ(e, TNotifyEvent::Method(&form, &TTestForm::HandleChange));
  EXPECT_NE(e, TNotifyEvent::Method(&other, &TTestForm::HandleChange));  // another object
  EXPECT_NE(e, TNotifyEvent::Method(&form, &TTestForm::HandleOther));    // another method
  EXPECT_NE(e, TNotifyEvent());
  // Bound by name or by member pointer, the same handler is the same event.
  EXPECT_EQ(e, TNotifyEvent::Published(&form, "handlechange"));
  // e was bound by member pointer, so its name has to be looked up in the form's published
  // methods. It comes back in the published spelling, whatever case a caller used to bind by name.
  EXPECT_EQ(e.HandlerName(), "HandleChange");

  // Callables have no object and method to compare, so each call to Callable makes an event with
  // its own identity. Three lambdas that do the same thing are still unequal, while a copy equals
  // its source.
  auto c1 = TNotifyEvent::Callable([](TObject*) {});
  auto c2 = TNotifyEvent::Callable([](TObject*) {});
  auto c3 = TNotifyEvent::Callable([](TObject*) {});
  EXPECT_EQ(c1, c1);
  EXPECT_NE(c1, c2);
  EXPECT_NE(c2, c3);
  const auto copy = c2;
  EXPECT_EQ(copy, c2);

  e.Clear();
  EXPECT_FALSE(e.Assigned());
  EXPECT_EQ(e, TNotifyEvent());
  // Still 1 from the single call above: comparing, copying and clearing events never run the
  // handler.
  EXPECT_EQ(form.Changes, 1);
}

TEST(ClassesEvents, PublishedByNameChecksNameAndSignature) {
  TTestForm form(nullptr);
  // A failed lookup gives an unassigned event instead of an exception, so callers have to test
  // Assigned() before calling it.
  EXPECT_FALSE(TNotifyEvent::Published(&form, "NoSuchHandler").Assigned());
  EXPECT_FALSE(TNotifyEvent::Published(nullptr, "HandleChange").Assigned());
  EXPECT_FALSE(TNotifyEvent::Published(&form, "HandleWarning").Assigned());  // other signature
  // The same name that failed above now binds, because this event type has the signature that
  // HandleWarning was published with.
  auto warn = TEvent<void(const std::string&)>::Published(&form, "HandleWarning");
  ASSERT_TRUE(warn.Assigned());
  warn("careful");
  ASSERT_EQ(form.Warnings.size(), 1u);
  EXPECT_EQ(form.Warnings[0], "careful");
  EXPECT_EQ(warn.MethodName(), "HandleWarning");
}

TEST(ClassesPropertyTables, InheritedFirstWithKindsDefaultsAndValueNames) {
  const TClassInfo* info = TTestItem::StaticClassInfo();
  std::vector<std::string> names;
  // Name and Tag come first because they belong to TComponent; the rest follow in the order of
  // TTestItem's own table. The form writer's output shows the same order.
  for (const TPropInfo* p : info->AllProperties()) names.push_back(p->Name);
  const std::vector<std::string> expected{"Name",  "Tag",   "Shade",  "Enabled", "Checked", "Caption",
                                          "Count", "Ratio", "Serial", "Peer",    "OnChange"};
  EXPECT_EQ(names, expected);

  const TPropInfo* shade = info->FindProperty("shade");
  ASSERT_NE(shade, nullptr);
  EXPECT_EQ(shade->Kind, TTypeKind::tkEnumeration);
  ASSERT_NE(shade->EnumType, nullptr);
  EXPECT_EQ(shade->EnumType->Names[2], "shDark");
  // OrdinalOf ignores case and returns the index in Names, or -1 for a name that isn't there.
  EXPECT_EQ(shade->EnumType->OrdinalOf("SHDARK"), 2);
  EXPECT_EQ(shade->EnumType->OrdinalOf("shNone"), -1);
  // Enumeration values travel through the table as Int64 ordinals, so the default compares equal
  // to 1, the position of shMedium.
  EXPECT_EQ(*shade->Default, TPropValue(Int64{Fixtures::shMedium}));
  EXPECT_FALSE(shade->ReadOnly());

  // Serial has a getter but a null setter, which is what makes a property read-only.
  EXPECT_TRUE(info->FindProperty("Serial")->ReadOnly());
  EXPECT_FALSE(info->FindProperty("Checked")->Default.has_value());
  EXPECT_EQ(info->FindProperty("OnChange")->Kind, TTypeKind::tkMethod);
  EXPECT_EQ(info->FindProperty("Peer")->Kind, TTypeKind::tkClass);
  EXPECT_EQ(info->FindProperty("Nope"), nullptr);

  // Get and Set work through the table.
  TTestItem item(nullptr);
  shade->Set(item, Int64{Fixtures::shLight}, nullptr);
  EXPECT_EQ(item.Shade, Fixtures::shLight);
  EXPECT_EQ(shade->Get(item), TPropValue(Int64{0}));
  // The three names cover ordinals 0 to 2, so 3 is the first value that must be refused.
  EXPECT_THROW(shade->Set(item, Int64{3}, nullptr), EParserError);  // beyond the value names
}

TEST(ClassesRegistry, FindsRegisteredClassesByNameWithoutCase) {
  Fixtures::RegisterFixtures();
  EXPECT_EQ(FindClass("TTestItem"), TTestItem::StaticClassInfo());
  EXPECT_EQ(FindClass("ttestform"), TTestForm::StaticClassInfo());
  EXPECT_EQ(FindClass("TUnregistered"), nullptr);
  RegisterClass(nullptr);  // ignored
  const TClassInfo* info = FindClass("TTestItem");
  // Passing a null owner means no component will destroy the new object, so the unique_ptr can own
  // it without a double delete.
  std::unique_ptr<TComponent> made(info->Factory(nullptr));
  EXPECT_EQ(made->ClassName(), "TTestItem");
}
