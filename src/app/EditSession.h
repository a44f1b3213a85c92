#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/QEObject.h"

namespace vantor {

// The fields of an object that an editor may change, as they were at one moment.
class FieldSnapshot final {
public:
    FieldSnapshot() = default;
    FieldSnapshot(std::shared_ptr<QEObject> object, std::vector<std::string> keys);

    const std::shared_ptr<QEObject>& object() const { return m_object; }
    std::optional<std::string> value(const std::string& key) const;
    // Whether the object's fields differ from the snapshot now.
    bool differsFromObject() const;
    // Puts the values back with plain assignments (no undo step, no notification).
    void restore() const;

private:
    std::shared_ptr<QEObject> m_object;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_values;
};

// A modal editor's time on screen. While it lasts, the model's edits record no undo steps of
// their own: the editor's fields keep their own typing history, and what the session changed
// becomes one undo step when it is committed (see registerUndo). A session ends with the editor
// or when it goes away.
class EditSession final {
public:
    EditSession();
    ~EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    bool isOpen() const { return m_open; }
    // Ends the session: undo steps are recorded again.
    void end();

private:
    bool m_open = true;
};

// Records one undo step on the shared undo manager that runs `toBefore`, and with it a redo step
// that runs `toAfter`, and so on back and forth: a whole editing session as one step.
void registerSwapUndo(const void* target, std::function<void()> toBefore, std::function<void()> toAfter);

// The same for an object's fields: back to `before`, forward to `after`, announcing each turn
// with the value-changed notification. Nothing is recorded when the two hold the same values.
void registerSnapshotUndo(const FieldSnapshot& before, const FieldSnapshot& after);

// Posts the value-changed notification for an object changed with plain assignments, so that
// views showing it redraw.
void announceValueChanged(const QEObject& object);

}  // namespace vantor
