/*
 * Checks how a notification center hands posted notifications to its observers. Observers register
 * for one notification type or for all of them, under the address of an owner that later serves to
 * remove them. Delivery happens inside the post call, so the tests can compare what was recorded
 * as soon as it returns, and the observers may change the list or post again while it runs.
 */
#include <gtest/gtest.h>

#include "runtime/AppContext.h"
#include "runtime/Notifications.h"

using namespace vantor;

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfThatKindOnly)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    int owner = 0;
    center.observe<ObjectValueChangedNotification>(
        &owner, [&](const ObjectValueChangedNotification& n) { seen.push_back("changed:" + n.className); });
    center.observe<ApiParseFailedNotification>(&owner,
                                               [&](const ApiParseFailedNotification&) { seen.push_back("parse"); });
    // This observer gets the name of the notification as text instead of the typed object, so it
    // can serve all kinds.
    center.observeAll(&owner, [&](std::string_view name) { seen.push_back(std::string(name)); });

    center.post(ObjectValueChangedNotification{"QEApi"});
    // The typed observer was registered before the one for all kinds and is also called before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"changed:QEApi", "QENOTIFICATION_OBJECT_VALUE_CHANGED"}));
    seen.clear();
    center.post(ApiParseFailedNotification{});
    EXPECT_EQ(seen, (std::vector<std::string>{"parse", "QENOTIFICATION_API_PARSE_FALED"}));
}

TEST(NotificationCenter, ObserversCanBeRemovedAndAddedWhileAPostIsDelivered)
{
    NotificationCenter center;
    // Only the addresses of these four matter: they tell the owners apart, and their values are
    // not used.
    int a = 0, b = 0, c = 0, late = 0;
    int calledA = 0, calledB = 0, calledC = 0, calledLate = 0;
    center.observe<ApiParseFailedNotification>(&a, [&](const ApiParseFailedNotification&) {
        if (++calledA == 1) {
            center.removeObserver(&b);  // b comes later in this post: it must not get it
            center.observe<ApiParseFailedNotification>(&late, [&](const ApiParseFailedNotification&) { ++calledLate; });
        }
    });
    center.observe<ApiParseFailedNotification>(&b, [&](const ApiParseFailedNotification&) { ++calledB; });
    center.observe<ApiParseFailedNotification>(&c, [&](const ApiParseFailedNotification&) {
        ++calledC;
        center.removeObserver(&c);  // removing itself while it runs
    });

    center.post(ApiParseFailedNotification{});
    // In the first post a removes b before its turn and adds late, which has to wait for the next
    // post, while c runs once and removes itself. The second post reaches a and late. The check on
    // calledA stops a from adding late again.
    EXPECT_EQ(std::vector<int>({calledA, calledB, calledC, calledLate}), std::vector<int>({1, 0, 1, 0}));
    center.post(ApiParseFailedNotification{});
    EXPECT_EQ(std::vector<int>({calledA, calledB, calledC, calledLate}), std::vector<int>({2, 0, 1, 1}));
    // What remains is a and late.
    EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenter, NestedPostsAreDeliveredInsideTheOuterOne)
{
    NotificationCenter center;
    std::vector<std::string> order;
    int owner = 0;
    center.observe<ApiParseFailedNotification>(&owner, [&](const ApiParseFailedNotification&) {
        order.push_back("outer-begin");
        // The inner post returns only after its observers have run, so QEBean is recorded between
        // the two outer entries; a queued delivery would put it after outer-end.
        center.post(ObjectValueChangedNotification{"QEBean"});
        order.push_back("outer-end");
    });
    center.observe<ObjectValueChangedNotification>(
        &owner, [&](const ObjectValueChangedNotification& n) { order.push_back(n.className); });
    center.post(ApiParseFailedNotification{});
    EXPECT_EQ(order, (std::vector<std::string>{"outer-begin", "QEBean", "outer-end"}));
    // The owner registered two observers of different kinds, and one call removes both.
    center.removeObserver(&owner);
    EXPECT_EQ(center.observerCount(), 0u);
}
