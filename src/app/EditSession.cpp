/*
 * Turns a whole editing session into one undo step. An open EditSession keeps undo registration
 * off on the shared undo manager, while two FieldSnapshots hold an object's fields before and
 * after the edits. registerSnapshotUndo wraps these in closures, which registerSwapUndo exchanges
 * on every undo and redo. Since nothing is recorded during a session, end() has to come before the
 * step is registered.
 */
#include "EditSession.h"

#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor {

FieldSnapshot::FieldSnapshot(std::shared_ptr<QEObject> object, std::vector<std::string> keys)
    : m_object(std::move(object))
{
    for (auto& key : keys) {
        auto value = m_object->valueForKey(key);
        m_values.emplace_back(std::move(key), std::move(value));
    }
}

// nullopt means either that the key was not captured or that its value was unset.
std::optional<std::string> FieldSnapshot::value(const std::string& key) const
{
    for (const auto& [k, v] : m_values)
        if (k == key)
            return v;
    return std::nullopt;
}

// An unset text and an empty one read the same everywhere (the keyed setter compares them
// so too); a plain assignment can only write the empty one.
bool FieldSnapshot::differsFromObject() const
{
    for (const auto& [key, value] : m_values)
        if (m_object->valueForKey(key).value_or(std::string()) != value.value_or(std::string()))
            return true;
    return false;
}

void FieldSnapshot::restore() const
{
    for (const auto& [key, value] : m_values)
        if (m_object->valueForKey(key).value_or(std::string()) != value.value_or(std::string()))
            m_object->assignValue(key, value.value_or(std::string()));
}

EditSession::EditSession()
{
    AppContext::current().undoManager().disableUndoRegistration();
}

EditSession::~EditSession()
{
    end();
}

void EditSession::end()
{
    // The destructor calls end() again after an explicit end(); this check keeps one enable for
    // the one disable.
    if (!m_open)
        return;
    m_open = false;
    AppContext::current().undoManager().enableUndoRegistration();
}

void registerSwapUndo(const void* target, std::function<void()> toBefore, std::function<void()> toAfter)
{
    AppContext::current().undoManager().registerUndo(target, [target, toBefore, toAfter] {
        toBefore();
        AppContext::current().setModified(true);
        // Recorded while undoing, so it lands on the redo stack (and the other way round).
        registerSwapUndo(target, toAfter, toBefore);
    });
}

void registerSnapshotUndo(const FieldSnapshot& before, const FieldSnapshot& after)
{
    // The difference is tested against the live object, not against `after`, so call this while
    // the object still holds the edited values.
    if (!before.object() || before.object() != after.object() || !before.differsFromObject())
        return;
    // Both closures share ownership of the object, which keeps the bare target pointer valid as
    // long as the step exists.
    auto object = before.object();
    registerSwapUndo(
        object.get(),
        [object, before] {
            before.restore();
            announceValueChanged(*object);
        },
        [object, after] {
            after.restore();
            announceValueChanged(*object);
        });
}

void announceValueChanged(const QEObject& object)
{
    AppContext::current().notifications().post(ObjectValueChangedNotification{std::string(object.className())});
}

}  // namespace vantor
