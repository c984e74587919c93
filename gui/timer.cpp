#include "gui/timer.h"

#include "gui/application.h"
#include "gui/form_resource.h"

namespace gui {

Timer::~Timer() { KillTimer(Application::UtilityWindow(), reinterpret_cast<UINT_PTR>(this)); }

void Timer::SetProperty(const std::wstring& key, const std::wstring& value) {
  if (key == L"Interval") SetInterval(static_cast<unsigned>(ParseInt(value)));
  else if (key == L"Enabled") SetEnabled(ParseBool(value));
  else Component::SetProperty(key, value);
}

void Timer::Loaded() {
  loaded_ = true;
  Restart();
}

void Timer::SetEnabled(bool enabled) {
  enabled_ = enabled;
  Restart();
}

// As with the platform's timers, only a new interval starts the count
// again; each restart is a call to the window manager, and the keep-alive's
// interval is set again for every computer added.
void Timer::SetInterval(unsigned interval) {
  if (interval == interval_) return;
  interval_ = interval;
  Restart();
}

// Setting a timer that is set already starts its count again, so a restart
// is one call to the window manager.
void Timer::Restart() {
  HWND window = Application::UtilityWindow();
  const auto id = reinterpret_cast<UINT_PTR>(this);
  if (loaded_ && enabled_ && interval_ > 0)
    set_ = SetTimer(window, id, interval_, nullptr) != 0;
  else if (set_)
    set_ = !KillTimer(window, id);
}

void Timer::Fire() {
  if (enabled_ && OnTimer) OnTimer();
}

}  // namespace gui
