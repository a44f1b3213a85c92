#pragma once

#include <QDialog>
#include <functional>

#include "FieldWindowController.h"

namespace vantor {

// The read-only value window of a JSON field, run application-modally; returns once it is
// closed. `script` runs once the window shows (tests); the window is closed after it if the
// script left it open.
void runFieldWindowDialog(QWidget* parent, FieldWindowController& window,
                          const std::function<void(QDialog&)>& script = {});

}  // namespace vantor
