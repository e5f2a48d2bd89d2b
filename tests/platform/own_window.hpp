// A top-level window of this very process (for tests of what the workspace says about it):
// WM_CLASS "own"/"OwnWindow", _NET_WM_PID of this process, and a two-entry _NET_WM_ICON: 16x16
// opaque blue, then 48x48 green at half alpha (or the icon value given).
#pragma once

#include <string>
#include <vector>

namespace mvtest {

class OwnWindow {
  public:
    explicit OwnWindow(const std::string& display);
    // With this _NET_WM_ICON value (C longs, as Xlib takes format-32 data).
    OwnWindow(const std::string& display, const std::vector<long>& icon);
    ~OwnWindow();
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    unsigned long window() const { return window_; }
    // True once the window manager manages it (it set WM_STATE).
    bool managed() const;

  private:
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
};

}  // namespace mvtest
