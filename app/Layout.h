// The window's fixed layout: what the program shows, where, and how. Texts are GBK.
#pragma once
#include <cstdint>

#include "picture/DropRules.h"

// Colours are 0x00BBGGRR; defaultColour stands for the platform's button-face colour.
using Colour = std::uint32_t;
inline constexpr Colour defaultColour = 0xFF000000u;
inline constexpr Colour red = 0x000000FFu;
inline constexpr Colour black = 0x00000000u;

// The window's controls, in stacking order (the first on top), and last the window itself, which
// raises events too. Each control has one row in controlLayouts, in this order, carrying its names.
enum class Control {
  sloganLabel,
  disclaimerLabel,
  dropTarget,
  timeCaptionLabel,
  toolCaptionLabel,
  timeValueLabel,
  toolValueLabel,
  imageBox,
  identifyButton,
  mainWindow,
};

enum class ControlKind { label, pictureBox, pushButton, dropTarget };

enum Alignment { alignStart = 0, alignCentre = 1, alignEnd = 2 };

struct FontSetting {
  const char* face;  // GBK; null means the default GUI font
  int characterHeight;
};

struct LabelStyle {
  FontSetting font;
  Colour textColour;
  Alignment horizontal;
  Alignment vertical;
};

struct ControlLayout {
  Control control;
  const char* name;        // the name the code uses
  const char* layoutName;  // the name the layout gives it (GBK)
  ControlKind kind;
  int left, top, width, height;
  const char* content;           // initial text or caption (GBK); null where there is none
  const LabelStyle* labelStyle;  // a label's look; null for the other kinds
  const DropSwitches* dropSwitches = nullptr;  // what a drop component takes; null for the other kinds
};

struct WindowLayout {
  const char* caption;
  int width, height;  // outer size, frame and title bar included
};

inline constexpr WindowLayout mainWindowLayout = {"Retuscanv1.0     By:Ondrik", 398, 250};

// "微软雅黑"
inline constexpr const char* yaHei = "\xCE\xA2\xC8\xED\xD1\xC5\xBA\xDA";

inline constexpr LabelStyle sloganStyle = {{yaHei, 16}, red, alignCentre, alignCentre};
inline constexpr LabelStyle disclaimerStyle = {{yaHei, 13}, red, alignCentre, alignCentre};
inline constexpr LabelStyle captionStyle = {{nullptr, 0}, black, alignStart, alignCentre};
inline constexpr LabelStyle valueStyle = {{nullptr, 0}, red, alignStart, alignCentre};

// In stacking order, the first on top.
inline constexpr ControlLayout controlLayouts[] = {
    // "标签6", "不要迷恋我"
    {Control::sloganLabel, "sloganLabel", "\xB1\xEA\xC7\xA9" "6", ControlKind::label, 176, 16, 216, 32,
     "\xB2\xBB\xD2\xAA\xC3\xD4\xC1\xB5\xCE\xD2", &sloganStyle},
    // "标签5", "鉴定没有PS，并不代表一定没有PS"
    {Control::disclaimerLabel, "disclaimerLabel", "\xB1\xEA\xC7\xA9" "5", ControlKind::label, 176, 48, 216, 24,
     "\xBC\xF8\xB6\xA8\xC3\xBB\xD3\xD0PS\xA3\xAC\xB2\xA2\xB2\xBB\xB4\xFA\xB1\xED\xD2\xBB\xB6\xA8\xC3\xBB\xD3\xD0PS",
     &disclaimerStyle},
    // "拖放对象1": no visual presence
    {Control::dropTarget, "dropTarget", "\xCD\xCF\xB7\xC5\xB6\xD4\xCF\xF3" "1", ControlKind::dropTarget, 0, 0, 0, 0,
     nullptr, nullptr, &filesOnly},
    // "标签4", "修改的时间："
    {Control::timeCaptionLabel, "timeCaptionLabel", "\xB1\xEA\xC7\xA9" "4", ControlKind::label, 176, 186, 192, 16,
     "\xD0\xDE\xB8\xC4\xB5\xC4\xCA\xB1\xBC\xE4\xA3\xBA", &captionStyle},
    // "标签3", "修改的工具："
    {Control::toolCaptionLabel, "toolCaptionLabel", "\xB1\xEA\xC7\xA9" "3", ControlKind::label, 176, 146, 192, 16,
     "\xD0\xDE\xB8\xC4\xB5\xC4\xB9\xA4\xBE\xDF\xA3\xBA", &captionStyle},
    // "标签2", "未发现"
    {Control::timeValueLabel, "timeValueLabel", "\xB1\xEA\xC7\xA9" "2", ControlKind::label, 176, 202, 216, 16,
     "\xCE\xB4\xB7\xA2\xCF\xD6", &valueStyle},
    // "标签1", "未发现"
    {Control::toolValueLabel, "toolValueLabel", "\xB1\xEA\xC7\xA9" "1", ControlKind::label, 176, 162, 208, 16,
     "\xCE\xB4\xB7\xA2\xCF\xD6", &valueStyle},
    // "图片框1": one pixel left of the client area
    {Control::imageBox, "imageBox", "\xCD\xBC\xC6\xAC\xBF\xF2" "1", ControlKind::pictureBox, -1, 0, 170, 220, nullptr,
     nullptr},
    // "按钮1", "鉴  定"
    {Control::identifyButton, "identifyButton", "\xB0\xB4\xC5\xA5" "1", ControlKind::pushButton, 224, 88, 120, 48,
     "\xBC\xF8  \xB6\xA8", nullptr},
};

// Every control has its row, in the enumeration's order, exactly the labels have a style and exactly
// the drop components their switches: checked
// when the program is compiled, so that a control added to one and not the other cannot build.
constexpr bool rowsFollowTheControls() {
  constexpr int controlCount = static_cast<int>(Control::mainWindow);
  if (sizeof controlLayouts / sizeof controlLayouts[0] != controlCount) return false;
  for (int i = 0; i < controlCount; ++i) {
    const ControlLayout& row = controlLayouts[i];
    if (row.control != static_cast<Control>(i) || (row.kind == ControlKind::label) != (row.labelStyle != nullptr) ||
        (row.kind == ControlKind::dropTarget) != (row.dropSwitches != nullptr))
      return false;
  }
  return true;
}
static_assert(rowsFollowTheControls(), "controlLayouts needs one row per Control, in its order");

// A control's row; not for the main window, which has mainWindowLayout.
constexpr const ControlLayout& layoutOf(Control control) { return controlLayouts[static_cast<int>(control)]; }
