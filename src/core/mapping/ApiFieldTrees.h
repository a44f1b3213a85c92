#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mapping/FieldTrees.h"
#include "model/QEApi.h"
#include "runtime/BackgroundWork.h"

namespace vantor {

class Dispatcher;

// The field trees of one Api's selected result: the snapshot in use, built on first use after
// anything it derives from changed, and the builds that make it off the main thread. Made on
// first use and kept with the Api (see ApiAttachment); every view and command of the process
// gets the Api's trees here.
//
// The trees derive from the selected result's body, the Api's mapping and the project's Beans.
// revision() moves on with each of them (QEApi::fieldTreesRevision and
// QEProject::beansRevision), so a snapshot is current exactly while its revision is.
class ApiFieldTrees final : public ApiAttachment {
public:
    explicit ApiFieldTrees(QEApi& api);
    // Cancels the builds still running and waits for them.
    ~ApiFieldTrees() override;
    ApiFieldTrees(const ApiFieldTrees&) = delete;
    ApiFieldTrees& operator=(const ApiFieldTrees&) = delete;

    static ApiFieldTrees& of(QEApi& api) { return api.attachment<ApiFieldTrees>(); }

    // The revision the trees are due at.
    std::uint64_t revision() const;
    // The current snapshot, built here and now when it is not (never null). Whoever holds it
    // keeps it whole and unchanged.
    FieldTreesPtr trees();
    // Whether trees() would hand out its snapshot without building.
    bool isCurrent() const { return m_trees && m_trees->revision() == revision(); }
    // The size of the body the trees are built from (0 without a selected result).
    std::size_t bodySize() const;
    // The top-level fields of the JSON tree and of the bean-side tree, index by index.
    FieldRefList fields() { return trees()->topFields(FieldSide::Json); }
    FieldRefList beanFields() { return trees()->topFields(FieldSide::Bean); }
    // The field at the same place in the other tree (the twin table), or null.
    static FieldRef twinOf(const FieldRef& field) { return field.twin(); }
    // Empties both trees until the next change.
    void clear();
    // Lets go of the snapshot: nobody shows the trees any more, or the Api left its project.
    // The next trees() builds them again. A session that visits many Apis, or keeps removed
    // ones in its undo history, would otherwise hold the trees of every response it looked at.
    void release() override { m_trees.reset(); }

    // ---- Builds off the main thread

    // Called on the main thread when a build ends: its snapshot, already taken as the current
    // one when still of the current revision; null when it was cancelled.
    using Landed = std::function<void(const FieldTreesPtr&)>;
    // Builds the current revision on a thread of its own and lands it through `dispatcher`.
    // Nothing when the trees are current or a build of this revision is on its way; a build of
    // an older revision is cancelled.
    void buildInBackground(std::shared_ptr<Dispatcher> dispatcher, Landed landed);
    // Whether a build that is not cancelled is on its way, and how far it came (0 to 1000).
    bool isBuilding() const;
    unsigned buildProgress() const;
    // Cancels the builds on their way; each still lands (with null).
    void cancelBuilds();
    // Whether any build has yet to land, cancelled ones included.
    bool hasPendingBuilds() const { return !m_builds.empty(); }

private:
    struct Build;
    void landed(Build* build);

    QEApi& m_api;
    FieldTreesPtr m_trees;
    std::vector<std::shared_ptr<Build>> m_builds;
    // Lets a landing that comes after this owner is gone do nothing.
    std::shared_ptr<ApiFieldTrees*> m_self;
};

// A find in a snapshot's JSON tree (FieldTrees::findJsonRows) off the main thread: one at a
// time, a new one cancels the one before.
class FieldTreesSearch final {
public:
    using Found = std::function<void(std::vector<FieldRow>)>;

    // Looks for `text` in `trees` and calls `found` on the main thread (through `dispatcher`)
    // with the rows, unless the find is cancelled first.
    void start(std::shared_ptr<Dispatcher> dispatcher, FieldTreesPtr trees, std::string text, Found found)
    {
        m_work.start(
            std::move(dispatcher),
            [trees = std::move(trees), text = std::move(text)](const std::atomic<bool>& cancelled) {
                return trees->findJsonRows(text, &cancelled);
            },
            std::move(found));
    }
    void cancel() { m_work.cancel(); }
    // Whether a find that is not cancelled is on its way.
    bool isRunning() const { return m_work.isRunning(); }
    // Whether any find has yet to land, cancelled ones included.
    bool hasPending() const { return m_work.hasPending(); }

private:
    BackgroundWork<std::vector<FieldRow>> m_work;
};

}  // namespace vantor
