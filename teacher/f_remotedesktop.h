// The remote desktop viewer: one window for the whole program, created
// hidden at start, that shows one pupil's screen as the pupil streams it,
// full screen when the pupil's screen is the size of ours and in a tool
// window otherwise. Closing it asks the pupil to stop.
#pragma once
#include <cstdint>

#include "gui/form.h"
#include "net/tcp_connection.h"
#include "teacher/u_roster.h"

class TFRemoteDesktop : public gui::Form {
 public:
  TFRemoteDesktop();

  // The pupil's answer to "SCSTART", from its connection's hand-over.
  void StartRemoteDesktop(TComputer& computer, int width, int height);
  // Reads the frame's byteCount bytes off the connection (its thread waits
  // in the hand-over meanwhile), shows them and lets the window breathe.
  // Raises when the bytes do not arrive or are not a picture; the last
  // picture then stays.
  void ShowRemoteDesktopFrame(net::TcpConnection& connection, std::int64_t byteCount);

  // The entry whose screen is shown, or none. The roster clears it when it
  // removes that entry.
  TComputer* ViewedComputer = nullptr;

 private:
  void FormCreate();
  void FormClose();
  bool FormShortCut(UINT key, UINT modifiers);
  void SBCloseClick();

  gui::Image* screen_ = nullptr;
};

extern TFRemoteDesktop* FRemoteDesktop;
