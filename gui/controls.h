// Every control and component a form resource can name, by family.
#pragma once
#include "gui/actions.h"
#include "gui/buttons.h"
#include "gui/check_list_box.h"
#include "gui/control.h"
#include "gui/image.h"
#include "gui/image_list.h"
#include "gui/static_controls.h"
#include "gui/status_bar.h"
#include "gui/timer.h"
