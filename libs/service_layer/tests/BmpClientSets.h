// Client sets and a client control of 32 subscriber slots for the bitmap content tests: the
// listed subscribers current, in their speed groups, ready and with a record of ample budget.
// The control belongs to the thread that makes it: the test's.
#pragma once

#include "applicationsharing/SharedClientControl.h"
#include "mem/StatBitArray.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace bmp_content_test {

inline constexpr int32_t cAmpleCredit = 100000;

inline hx::StatBitArray clients(std::initializer_list<unsigned> indices)
{
    hx::StatBitArray set(hx::Point { 32, 1 });
    for (unsigned index : indices)
        set.Set(index, 0u);
    return set;
}

inline bool sameClients(hx::StatBitArray const& set, std::initializer_list<unsigned> indices)
{
    hx::StatBitArray expected = clients(indices);
    hx::StatBitArray actual(hx::Point { 32, 1 });
    actual.AssignUnion(0, set.grid(), 0, 1);
    return actual.equals(expected);
}

// The subscriber joins the control as the manager adds it, in its group at once, ready, with
// ample credit; on the control's own thread, as the manager's passes are.
inline void join(service::SharedClientControl& control, unsigned client, int group)
{
    control.AddClients(clients({ client }));
    control.moveToGroup(int(client), group);
    control.publish();
    control.readyClients().Set(client, 0u);
    control.client(int(client))->mCredit = cAmpleCredit;
}

inline SmartPtr<service::SharedClientControl> controlWith(std::vector<std::pair<unsigned, int>> const& clientsAndGroups)
{
    SmartPtr<service::SharedClientControl> control(new service::SharedClientControl());
    control->Resize(32);
    for (int group = 0; group < service::SharedClientControl::cSpeedGroups; ++group)
        control->speedGroup(group).mGroupCredit = cAmpleCredit;
    for (auto const& [client, group] : clientsAndGroups)
        join(*control, client, group);
    return control;
}

} // namespace bmp_content_test
