#include <stdexcept>

#include "mapping/QEMappingEngine.h"
#include "model/QEApi.h"
#include "model/QEProject.h"
#include "runtime/Log.h"

namespace vantor {

namespace {

// Without a project there are no Beans: the bean side is the unlinked copy of the JSON tree.
const QEProject& noProject()
{
    static const auto none = std::make_shared<QEProject>();
    return *none;
}

}  // namespace

const FieldList& QEApi::fields()
{
    if (m_fieldsStale)
        buildMappingFields();
    return m_fields;
}

const FieldList& QEApi::beanFields()
{
    if (m_fieldsStale)
        buildMappingFields();
    return m_beanFields;
}

void QEApi::clearMappingDatas()
{
    m_fields.clear();
    m_beanFields.clear();
}

void QEApi::reloadMappingFields()
{
    // The trees of a large response are expensive and many changes come in bursts (a smart
    // mapping step posts several notifications), so the rebuild happens when the trees are
    // next asked for. Trees handed out before stay alive and unchanged for whoever holds them.
    clearMappingDatas();
    m_fieldsStale = true;
}

void QEApi::buildMappingFields()
{
    m_fieldsStale = false;
    clearMappingDatas();
    if (!m_selectedResult || m_selectedResult->responseJsonString().empty())
        return;
    const QEProject& project = m_project ? *m_project : noProject();
    m_fields = QEMappingEngine::generateFieldsByJsonString(m_selectedResult->responseJsonString(), name());
    m_beanFields = QEMappingEngine::propertyFieldsFromJsonFields(m_fields, project, name());
    for (std::size_t i = 0; i < m_fields.size() && i < m_beanFields.size(); ++i)
        QEMappingEngine::combineJsonField(*m_fields[i], *m_beanFields[i], project);
    for (std::size_t i = 0; i < m_fields.size() && i < m_beanFields.size(); ++i) {
        try {
            generateSynTableMapping(*m_beanFields[i], *m_fields[i]);
        } catch (const std::exception&) {
            vlog("");
        }
    }
}

void QEApi::generateSynTableMapping(QEField& beanField, QEField& jsonField)
{
    QEMappingEngine::generateSynTableMapping(beanField, jsonField);
}

void QEApi::switchResult(std::shared_ptr<QEApiResult> result)
{
    setSelectedResult(std::move(result));
    reloadMappingFields();
}

}  // namespace vantor
