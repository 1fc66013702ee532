// A scroll bar control that behaves as the program's scrolling code expects: it does not move by
// itself. Each user action (line, page, thumb drag, top, bottom) goes to the owner window's
// OnVScroll / OnHScroll with a scroll code, and the owner sets the new position with
// SetScrollPos (or leaves it). Positions run from min to max - page + 1 (a page of 0 counts 1).
// User-interface thread only; the owner window owns the bar as a Qt child.
#pragma once

#include <QScrollBar>

namespace platform {

class Window;

enum ScrollCode : unsigned {
  kSbLineUp = 0,  // also line left
  kSbLineDown = 1,
  kSbPageUp = 2,
  kSbPageDown = 3,
  kSbThumbPosition = 4,  // the thumb was dropped at pos
  kSbThumbTrack = 5,     // the thumb is being dragged, at pos
  kSbTop = 6,
  kSbBottom = 7,
  kSbEndScroll = 8,
};

struct ScrollInfo {
  int min = 0;
  int max = 0;
  int page = 0;
  int pos = 0;
  int trackPos = 0;  // the thumb's position while it is dragged, else pos
};

class ScrollBar : public QScrollBar {
  Q_OBJECT
public:
  // A child of owner, horizontal or vertical, with a control id; hidden until shown.
  ScrollBar(Qt::Orientation orientation, Window* owner, unsigned id);

  unsigned GetDlgCtrlID() const { return id_; }
  void SetScrollInfo(int min, int max, int page, int pos);
  void SetScrollRange(int min, int max);
  void SetScrollPage(int page);
  void SetScrollPos(int pos);
  int GetScrollPos() const { return value(); }
  ScrollInfo GetScrollInfo() const;

  // What a user action does (also for tests): the owner hears the code.
  void Act(ScrollCode code);

private:
  void Apply();
  void OnAction(int action);
  void Notify(unsigned code, int pos);

  Window* owner_;
  unsigned id_;
  int min_ = 0;
  int max_ = 0;
  int page_ = 0;
  bool notifying_ = false;
};

}  // namespace platform
