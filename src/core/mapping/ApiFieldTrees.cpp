/*
 * Keeps one snapshot of an Api's field trees and replaces it when its revision falls behind,
 * either at once in trees() or on a thread started by buildInBackground(). A background build
 * stays in m_builds until the dispatcher runs landed(), which joins the thread, takes the result
 * if it still fits and calls the callback. Cancelling only marks a build, so it still lands. The
 * list and the snapshot are touched outside the build threads only.
 */
#include "mapping/ApiFieldTrees.h"

#include <algorithm>

#include "model/QEProject.h"
#include "runtime/Dispatcher.h"

namespace vantor {

// One build on its thread. The thread hands it back to the main thread through the dispatcher,
// which joins it there.
struct ApiFieldTrees::Build {
    std::unique_ptr<FieldTreesBuild> build;
    FieldTreesPtr result;
    Landed landed;
    std::atomic<bool> cancelled{false};
    std::thread thread;

    void stop()
    {
        cancelled = true;
        build->cancel();
    }
    void join()
    {
        // A Build enters m_builds before its thread starts, so there may be none to join.
        if (thread.joinable())
            thread.join();
    }
};

ApiFieldTrees::ApiFieldTrees(QEApi& api) : m_api(api), m_self(std::make_shared<ApiFieldTrees*>(this)) {}

ApiFieldTrees::~ApiFieldTrees()
{
    // Goes first: a landing already posted then fails to lock it and never touches its raw Build
    // pointer, which dies with m_builds.
    m_self.reset();
    for (auto& build : m_builds) {
        build->stop();
        build->join();
    }
}

std::uint64_t ApiFieldTrees::revision() const
{
    // Both only ever grow, so their sum moves on with either.
    const QEProject* project = m_api.project();
    return m_api.fieldTreesRevision() + (project ? project->beansRevision() : 0);
}

FieldTreesPtr ApiFieldTrees::trees()
{
    if (!isCurrent()) {
        const std::uint64_t due = revision();
        const auto& result = m_api.selectedResult();
        // The snapshot replaced lends its memory to the new one when nobody else holds it.
        FieldTreesPtr previous = std::move(m_trees);
        if (!result || result->responseBody().empty())
            m_trees = FieldTrees::empty(due);
        else
            m_trees =
                FieldTrees::rebuild(std::move(previous), result->responseBody(), m_api.name(), m_api.project(), due);
    }
    return m_trees;
}

std::size_t ApiFieldTrees::bodySize() const
{
    const auto& result = m_api.selectedResult();
    return result ? result->responseBody().str().size() : 0;
}

void ApiFieldTrees::clear()
{
    // Stamped with the present revision, the empty snapshot counts as current, so trees() does not
    // rebuild it.
    m_trees = FieldTrees::empty(revision());
}

void ApiFieldTrees::buildInBackground(std::shared_ptr<Dispatcher> dispatcher, Landed landed)
{
    if (isCurrent())
        return;
    const std::uint64_t due = revision();
    bool onItsWay = false;
    for (const auto& build : m_builds) {
        // A cancelled build will land null, so even one of the due revision does not stop a new
        // one from starting.
        if (build->cancelled)
            continue;
        if (build->build->revision() == due)
            onItsWay = true;
        else
            build->stop();
    }
    if (onItsWay)
        return;
    auto build = std::make_shared<Build>();
    const auto& result = m_api.selectedResult();
    build->build = std::make_unique<FieldTreesBuild>(result ? result->responseBody() : SharedText(), m_api.name(),
                                                     m_api.project(), due);
    build->landed = std::move(landed);
    m_builds.push_back(build);
    std::weak_ptr<ApiFieldTrees*> self = m_self;
    Build* raw = build.get();
    raw->thread = std::thread([raw, self, dispatcher = std::move(dispatcher)] {
        raw->result = raw->build->run();
        dispatcher->post([self, raw] {
            if (auto me = self.lock())
                (*me)->landed(raw);
        });
    });
}

void ApiFieldTrees::landed(Build* raw)
{
    auto it = std::find_if(m_builds.begin(), m_builds.end(), [raw](const auto& b) { return b.get() == raw; });
    if (it == m_builds.end())
        return;
    // Keeps the Build alive past the erase; destroying it with its thread unjoined would end the
    // process.
    std::shared_ptr<Build> build = *it;
    m_builds.erase(it);
    build->join();
    FieldTreesPtr result = build->cancelled ? nullptr : std::move(build->result);
    // A build made for revision 7 that lands at revision 8 leaves m_trees alone, yet the callback
    // below still receives it.
    if (result && result->revision() == revision() && !isCurrent())
        m_trees = result;
    if (build->landed)
        build->landed(result);
}

bool ApiFieldTrees::isBuilding() const
{
    return std::any_of(m_builds.begin(), m_builds.end(), [](const auto& b) { return !b->cancelled; });
}

unsigned ApiFieldTrees::buildProgress() const
{
    for (const auto& build : m_builds)
        if (!build->cancelled)
            return build->build->progress();
    return 0;
}

void ApiFieldTrees::cancelBuilds()
{
    for (auto& build : m_builds)
        build->stop();
}

}  // namespace vantor
