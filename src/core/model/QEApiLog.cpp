/*
 * Builds the styled text pieces of the request log and announces status and field tree changes.
 * The shorter attributedString overloads end in the longest one, which makes a single run of text.
 * Status and revision are stored before their notification is posted, so a handler that reads the
 * Api back finds the new state.
 */
#include "model/QEApi.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/VxUtil.h"

namespace vantor {

RichText QEApi::attributedString(const std::string& text)
{
    return attributedString(text, std::nullopt, false);
}

RichText QEApi::attributedString(const std::string& text, std::optional<RgbColor> color, bool bold)
{
    return attributedString(text, color, 12, bold);
}

RichText QEApi::attributedString(const std::string& text, std::optional<RgbColor> color, double fontSize, bool bold)
{
    RichText rich;
    rich.append(TextRun{text, fontSize, bold, color});
    return rich;
}

RichText QEApi::attributedLogTime() const
{
    return attributedString(VxUtil::timeIntervalSince1970Format(context().clock().now(), "[yyyy-MM-dd HH:mm:ss]:"));
}

void QEApi::switchStatus(std::int64_t status)
{
    m_status = status;
    context().notifications().post(ApiStatusChangedNotification{self<QEApi>()});
}

void QEApi::clearLog()
{
    // Views compare the log revision, so emptying the text without moving it would leave the old
    // log on screen.
    m_log = RichText();
    refreshLog();
}

void QEApi::reloadMappingFields()
{
    ++m_fieldTreesRevision;
    context().notifications().post(ApiFieldTreesChangedNotification{self<QEApi>(), m_fieldTreesRevision});
}

void QEApi::switchResult(std::shared_ptr<QEApiResult> result)
{
    setSelectedResult(std::move(result));
    reloadMappingFields();
}

}  // namespace vantor
