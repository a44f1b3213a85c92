#include "model/QEApi.h"
#include "model/QEProject.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

namespace vantor {

FieldTreesPtr QEApi::fieldTrees()
{
    if (!m_fieldTrees || m_fieldTrees->revision() != m_fieldTreesRevision) {
        // Drop the old snapshot first: whoever still holds it keeps it, the Api does not need
        // both in memory at once.
        m_fieldTrees.reset();
        if (!m_selectedResult || m_selectedResult->responseBody().empty())
            m_fieldTrees = FieldTrees::empty(m_fieldTreesRevision);
        else
            m_fieldTrees = FieldTrees::build(m_selectedResult->responseBody(), name(), m_project, m_fieldTreesRevision);
    }
    return m_fieldTrees;
}

FieldRefList QEApi::fields()
{
    return fieldTrees()->topFields(FieldSide::Json);
}

FieldRefList QEApi::beanFields()
{
    return fieldTrees()->topFields(FieldSide::Bean);
}

void QEApi::clearMappingDatas()
{
    m_fieldTrees = FieldTrees::empty(m_fieldTreesRevision);
}

void QEApi::reloadMappingFields()
{
    m_fieldTrees.reset();
    ++m_fieldTreesRevision;
    if (AppContext* context = AppContext::currentOrNull())
        context->notifications().post(
            ApiFieldTreesChangedNotification{self<QEApi>(), m_fieldTreesRevision});
}

void QEApi::switchResult(std::shared_ptr<QEApiResult> result)
{
    setSelectedResult(std::move(result));
    reloadMappingFields();
}

}  // namespace vantor
