#pragma once

#include <utility>

#include "runtime/Notifications.h"
#include "util/IndexSet.h"

namespace vantor {

// How the rows of a table changed: some came (numbered as they are now), some went (numbered as
// they were), or any row may be new (another object shown, a list replaced or reordered).
struct RowChange {
    enum class Kind { Reset, Inserted, Removed };
    Kind kind = Kind::Reset;
    IndexSet rows;

    static RowChange reset() { return {}; }
    // The change a container announced; a reload is a reset.
    static RowChange of(ChangeOperation operation, IndexSet rows)
    {
        switch (operation) {
            case ChangeOperation::Insert:
                return {Kind::Inserted, std::move(rows)};
            case ChangeOperation::Remove:
                return {Kind::Removed, std::move(rows)};
            case ChangeOperation::Reload:
                break;
        }
        return {};
    }
};

}  // namespace vantor
