// Shared by the controls' tests: a parent window that records the notifications and messages
// its child controls send.
#pragma once

#include <array>
#include <vector>

#include "platform/qt/window.h"
#include "toolkit/controls/list_box_base.h"

namespace controls_test {

struct Heard {
  int code;
  int item;
  int other;
  friend bool operator==(const Heard&, const Heard&) = default;
};

class RecordingParent : public platform::Window {
public:
  using platform::Window::Window;
  std::vector<Heard> heard;
  std::vector<platform::NotifyHeader> headers;
  // The three ints after each header (for records other than the list's).
  std::vector<std::array<int, 3>> tails;

protected:
  platform::LResult OnNotify(const platform::NotifyHeader& header) override
  {
    headers.push_back(header);
    const int* after = reinterpret_cast<const int*>(&header + 1);
    tails.push_back({after[0], after[1], after[2]});
    if (header.code < 1000) {
      const auto& n = reinterpret_cast<const NS_ZEQ_WND::NS_ZEQ_WND_LIST::ListNotify&>(header);
      heard.push_back({n.hdr.code, n.item, n.otherItem});
    }
    return 0;
  }
};

}  // namespace controls_test
