// DBCGrids: the data-control grid, which shows one panel of controls per record. The controls on
// its panel show the current record; the other panels are painted as copies of it, each for its
// own record.
#pragma once

#include <memory>

#include "Controls.hpp"
#include "DB.hpp"

namespace ZelPlatform::DBCGrids {

using Classes::TComponent;
using Controls::Integer;
using Graphics::TRect;

class TDBCtrlGrid;

// Where the panels go: goVertical fills each row of ColCount panels before the next row,
// goHorizontal each column of RowCount panels before the next column.
enum TDBCtrlGridOrientation { goVertical, goHorizontal };
extern const Classes::TEnumTypeInfo TDBCtrlGridOrientationInfo;

// The grid's link: a window of ColCount x RowCount records around the current one.
class TDBCtrlGridLink : public DB::TDataLink {
 public:
  explicit TDBCtrlGridLink(TDBCtrlGrid* grid) : FGrid(grid) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void RecordChanged(DB::TField* field) override;

 private:
  TDBCtrlGrid* FGrid;
};

// The panel that holds the grid's controls, at the current record's place. It takes only controls
// whose style has csReplicatable.
class TDBCtrlPanel : public Controls::TWinControl {
 public:
  explicit TDBCtrlPanel(TDBCtrlGrid* grid);
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }
  TDBCtrlGrid* Grid() const { return FGrid; }

 protected:
  // The current record's panel in the grid's SelectedColor (its copies erase in the grid's Color).
  void PaintWindow(Windows::HDC dc) override;
  // EInvalidOperation "Control cannot be used in a DBCtrlGrid" for a control without csReplicatable.
  void ValidateInsert(Controls::TControl* control) override;

 private:
  TDBCtrlGrid* FGrid;
};

class TDBCtrlGrid : public Controls::TWinControl {
 public:
  explicit TDBCtrlGrid(TComponent* AOwner);
  ~TDBCtrlGrid() override;
  static const Classes::TClassInfo* StaticClassInfo();
  const Classes::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

  DB::TDataSource* DataSource() const { return FDataLink->DataSource(); }
  void SetDataSource(DB::TDataSource* value);
  DB::TDataLink* DataLink() const { return FDataLink.get(); }
  // The panel that holds the controls; controls given the grid as parent go onto it.
  TDBCtrlPanel* Panel() const { return FPanel; }

  // Columns and rows: 1 to kMaxPanelCount each (EInvalidOperation otherwise), so that the panels,
  // their records and the grid's size stay within bounds.
  static constexpr Integer kMaxPanelCount = 100;
  // A panel's width and height are kept within 1 to kMaxPanelSize pixels.
  static constexpr Integer kMaxPanelSize = 32767;
  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer value);
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer value);
  Integer PanelCount() const { return FColCount * FRowCount; }
  // The size of one panel; the grid is ColCount panels wide and RowCount panels high.
  Integer PanelWidth() const { return FPanelWidth; }
  void SetPanelWidth(Integer value);
  Integer PanelHeight() const { return FPanelHeight; }
  void SetPanelHeight(Integer value);
  // The colour of the current record's panel, which marks it among the others; clNone (the
  // default): the grid's Color, as every other panel.
  Graphics::TColor SelectedColor() const { return FSelectedColor; }
  void SetSelectedColor(Graphics::TColor value);
  TDBCtrlGridOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TDBCtrlGridOrientation value);
  // The panel of the current record; setting it moves the data set by the difference.
  Integer PanelIndex() const { return FPanelIndex; }
  void SetPanelIndex(Integer value);
  // The rectangle of panel `index` in the grid's client coordinates.
  TRect PanelRect(Integer index) const;

  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void InsertControl(Controls::TControl* control) override;
  void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
  TComponent* GetChildParent() override { return FPanel; }

 protected:
  // Paints every panel but the current record's (whose live controls paint themselves): each
  // record of the link's window as a copy of the panel, made the link's ActiveRecord while its
  // controls paint with csPaintCopy; panels past the last record blank. The active record is put
  // back afterwards.
  void PaintWindow(Windows::HDC dc) override;
  void ValidateInsert(Controls::TControl* control) override;
  void Notification(TComponent* AComponent, Classes::TOperation Operation) override;
  void Loaded() override;
  // A press of the left button on another record's panel makes that record current.
  void MouseDown(Controls::TMouseButton Button, Controls::TShiftState Shift, Integer X, Integer Y) override;

 private:
  friend class TDBCtrlGridLink;
  void DataChanged();
  void PlacePanel();
  void UpdateSize();
  void PaintCopy(Windows::HDC dc, Integer index);

  std::unique_ptr<TDBCtrlGridLink> FDataLink;
  TDBCtrlPanel* FPanel = nullptr;  // a child control, destroyed with the grid
  Integer FColCount = 1;
  Integer FRowCount = 3;
  Integer FPanelWidth = 200;
  Integer FPanelHeight = 72;
  TDBCtrlGridOrientation FOrientation = goVertical;
  Graphics::TColor FSelectedColor = Graphics::clNone;
  Integer FPanelIndex = 0;
  bool FPainting = false;
};

}  // namespace ZelPlatform::DBCGrids
