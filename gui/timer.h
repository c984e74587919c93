/*
 * A component that keeps an enabled flag (on by default), an interval (1000 by default) and an
 * OnTimer callback, with private flags recording whether it is loaded and set.
 */
#pragma once
#include <functional>

#include "gui/control.h"

namespace gui {

class Timer : public Component {
 public:
  ~Timer() override;
  void SetProperty(const std::wstring& key, const std::wstring& value) override;
  void Loaded() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  unsigned Interval() const { return interval_; }
  void SetInterval(unsigned interval);
  std::function<void()> OnTimer;
  void Fire();

 private:
  void Restart();
  bool enabled_ = true, loaded_ = false, set_ = false;
  unsigned interval_ = 1000;
};

}  // namespace gui
