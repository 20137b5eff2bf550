object CatalogueForm: TCatalogueForm
  Caption = 'Photo catalogue'
  ClientWidth = 800
  ClientHeight = 496
  Font.Name = 'DejaVu Sans'
  object PhotoSource: TDataSource
  end
  object Toolbar: TPanel
    Align = alTop
    Height = 40
    BevelOuter = bvNone
    object Navigator: TDBNavigator
      Left = 8
      Top = 8
      Width = 300
      Height = 25
      DataSource = PhotoSource
      OnClick = NavigatorClick
    end
    object PrintButton: TButton
      Left = 316
      Top = 8
      Width = 100
      Height = 25
      Caption = 'Print to PDF'
      OnClick = PrintClick
    end
    object CopyButton: TButton
      Left = 424
      Top = 8
      Width = 52
      Height = 25
      Caption = 'Copy'
      OnClick = CopyClick
    end
    object CutButton: TButton
      Left = 480
      Top = 8
      Width = 52
      Height = 25
      Caption = 'Cut'
      OnClick = CutClick
    end
    object PasteButton: TButton
      Left = 536
      Top = 8
      Width = 56
      Height = 25
      Caption = 'Paste'
      OnClick = PasteClick
    end
    object RotateLeftButton: TButton
      Left = 604
      Top = 8
      Width = 92
      Height = 25
      Caption = 'Rotate left'
      OnClick = RotateLeftClick
    end
    object RotateRightButton: TButton
      Left = 700
      Top = 8
      Width = 92
      Height = 25
      Caption = 'Rotate right'
      OnClick = RotateRightClick
    end
  end
  object Status: TPanel
    Align = alBottom
    Height = 24
    Alignment = taLeftJustify
    BevelOuter = bvLowered
    BorderWidth = 4
  end
  object GridArea: TPanel
    Align = alLeft
    Width = 336
    BevelOuter = bvNone
    object Grid: TDBCtrlGrid
      Left = 8
      Top = 8
      ColCount = 2
      RowCount = 3
      PanelWidth = 160
      PanelHeight = 136
      SelectedColor = 15128749
      DataSource = PhotoSource
      object GridPhoto: TDBJPEGImage
        Left = 4
        Top = 4
        Width = 152
        Height = 110
        Center = True
        Proportional = True
        Stretch = True
        DataField = 'image'
        DataSource = PhotoSource
      end
      object GridName: TDBText
        Left = 4
        Top = 116
        Width = 152
        Height = 18
        Alignment = taCenter
        DataField = 'name'
        DataSource = PhotoSource
      end
    end
  end
  object PhotoArea: TPanel
    Align = alClient
    BevelOuter = bvNone
    object PhotoName: TDBText
      Align = alTop
      Height = 24
      Font.Size = 11
      Font.Style = [fsBold]
      DataField = 'name'
      DataSource = PhotoSource
    end
    object Photo: TDBJPEGImage
      Align = alClient
      Center = True
      Proportional = True
      DataField = 'image'
      DataSource = PhotoSource
    end
  end
end
