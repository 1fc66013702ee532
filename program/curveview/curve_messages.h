// Window messages and commands between the plot panel, its rulers and the curve window.
#pragma once

// Messages (wParam, lParam as the senders describe them).
inline constexpr unsigned WM_DATA_CHANGED = 10001;
inline constexpr unsigned WM_LOCATE_RECORD = 10002;
inline constexpr unsigned WM_GRAPH_COPY = 10010;
inline constexpr unsigned WM_GRAPH_POINT_PICKED = 10011;
inline constexpr unsigned WM_GRAPH_LOCATE_X = 10012;
inline constexpr unsigned WM_LOCATE_TIME = 10013;
inline constexpr unsigned WM_LOCATE_CYCLE = 10014;
inline constexpr unsigned WM_CURVE_LOCATE_CYCLE = 10015;
inline constexpr unsigned WM_GRAPH_LOCATE_CYCLE = 10016;
inline constexpr unsigned WM_BUILD_CURVES = 10100;
inline constexpr unsigned WM_GRAPH_TIP = 10101;
inline constexpr unsigned WM_SET_PANEL_COLOR = 10102;
inline constexpr unsigned WM_CYCLE_RANGE = 10103;
inline constexpr unsigned WM_LOAD_POINTS = 10107;
inline constexpr unsigned WM_LOAD_3SCREEN_POINTS = 10111;
inline constexpr unsigned WM_LOAD_FULL_DETAIL = 10112;
inline constexpr unsigned WM_RELOAD_CAPACITY_CURVES = 10113;
inline constexpr unsigned WM_GRAPH_XRANGE = 10117;
inline constexpr unsigned WM_GRAPH_Y1RANGE = 10118;
inline constexpr unsigned WM_GRAPH_Y4RANGE = 10121;
inline constexpr unsigned WM_GRAPH_RESET = 10123;
// Settings changed: rebuild rows, headers and curves.
inline constexpr unsigned WM_GRID_REDRAW = 8524;
// wParam of WM_GRID_REDRAW from a curve window to its pane, and from the pane to the record grid
// beside it: a ruler's unit dialog changed the program's unit scheme, which the grid and the
// curves of every test window are to show (0: from the grid, for the curves). Answered 1 when
// every window, the sending one included, was told; 0 when only the grid beside was.
inline constexpr unsigned kGridRedrawFromCurves = 1;
// A command handed to a window with its sender: wParam the command id, lParam the sender's
// control id (0 from the plot panel).
inline constexpr unsigned WM_CURVE_COMMAND = 0x0111;

// The curve toolbar's commands, routed to the active plot panel.
enum GraphToolCommand : unsigned {
  kCmdToolHand = 32987,
  kCmdToolArrow = 32988,
  kCmdToolZoomIn = 32989,
  kCmdToolFlex = 32990,
  kCmdToolReset = 32991,
  kCmdToolUndo = 32992,
  kCmdToolRedo = 32993,
  kCmdToolCopy = 32994,
};

// The framework's print commands.
inline constexpr unsigned kCmdFilePrint = 57607;
inline constexpr unsigned kCmdFilePrintPreview = 57609;

// Control ids of the rulers.
inline constexpr unsigned kRulerIdX = 10000;
inline constexpr unsigned kRulerIdY1 = 10001;
inline constexpr unsigned kRulerIdY4 = 10004;
