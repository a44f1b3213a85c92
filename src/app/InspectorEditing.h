#pragma once

namespace vantor {

// The Edit menu's commands as the inspector's views take them: on the table that has the
// keyboard focus, when it is one of the view's own.
enum class EditCommand { Copy, Cut, Paste, Delete };

}  // namespace vantor
