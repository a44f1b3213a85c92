/*
 * Keeps the field trees of the selected result and rebuilds them on demand. A reload sets the old
 * trees aside and moves the revision on; the next fieldTrees call finds no current trees and
 * rebuilds, handing the old ones in. Trees built separately come in through adoptFieldTrees,
 * matched by that same revision.
 */
#include "model/QEApi.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor {

FieldTreesPtr QEApi::fieldTrees()
{
    if (!m_fieldTrees || m_fieldTrees->revision() != m_fieldTreesRevision) {
        FieldTreesPtr previous = m_fieldTrees ? std::move(m_fieldTrees) : std::move(m_replacedTrees);
        m_fieldTrees.reset();
        m_replacedTrees.reset();
        if (!m_selectedResult || m_selectedResult->responseBody().empty())
            m_fieldTrees = FieldTrees::empty(m_fieldTreesRevision);
        else
            m_fieldTrees = FieldTrees::rebuild(std::move(previous), m_selectedResult->responseBody(), name(), m_project,
                                               m_fieldTreesRevision);
    }
    return m_fieldTrees;
}

std::size_t QEApi::fieldTreesBodySize() const
{
    return m_selectedResult ? m_selectedResult->responseBody().str().size() : 0;
}

std::unique_ptr<FieldTreesBuild> QEApi::prepareFieldTreesBuild() const
{
    SharedText body = m_selectedResult ? m_selectedResult->responseBody() : SharedText();
    return std::make_unique<FieldTreesBuild>(std::move(body), name(), m_project, m_fieldTreesRevision);
}

bool QEApi::adoptFieldTrees(FieldTreesPtr trees)
{
    // Trees prepared at revision 5 are refused once a reload has moved the Api to 6, because they
    // describe the earlier state.
    if (!trees || trees->revision() != m_fieldTreesRevision || hasCurrentFieldTrees())
        return false;
    m_replacedTrees.reset();
    m_fieldTrees = std::move(trees);
    return true;
}

FieldRefList QEApi::fields()
{
    return fieldTrees()->topFields(FieldSide::Json);
}

FieldRefList QEApi::beanFields()
{
    return fieldTrees()->topFields(FieldSide::Bean);
}

void QEApi::releaseFieldTrees()
{
    // The revision stays as it is, so the next fieldTrees call rebuilds without any previous
    // trees.
    m_fieldTrees.reset();
    m_replacedTrees.reset();
}

void QEApi::clearMappingDatas()
{
    m_replacedTrees.reset();
    // Stamped with the current revision, the empty trees count as up to date until the next
    // reload.
    m_fieldTrees = FieldTrees::empty(m_fieldTreesRevision);
}

void QEApi::reloadMappingFields()
{
    // A second reload before any rebuild finds no trees here and must not overwrite those already
    // set aside.
    if (m_fieldTrees)
        m_replacedTrees = std::move(m_fieldTrees);
    m_fieldTrees.reset();
    ++m_fieldTreesRevision;
    if (AppContext* context = AppContext::currentOrNull())
        context->notifications().post(ApiFieldTreesChangedNotification{self<QEApi>(), m_fieldTreesRevision});
}

void QEApi::switchResult(std::shared_ptr<QEApiResult> result)
{
    setSelectedResult(std::move(result));
    reloadMappingFields();
}

}  // namespace vantor
