// The about box: program icon, name, full version, and links to the web
// site and the support address.
#pragma once
#include "gui/form.h"

class TFAbout : public gui::Form {
 public:
  TFAbout();
};

// Shows the about box modally over the main window.
void ShowAbout();
