// The values a support request keeps of its people, as the programs that write them store them:
// an owner (assigned, last assigned or reserving supporter) and a client.
#pragma once

#include <string>

namespace application::test {

// The supporter "Rita" at `user` with the account name `account` of company account "A1", as
// "cAssignedTo" and "cLastAssignedTo" keep him. Supporters of one account name are one person.
inline std::string keptOwnerEntry(std::string const& user, std::string const& account = "rita")
{
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"Supporter\",\"\",\"Rita\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"abcdefghijklmno\",\""
        + account + "\"],\"2023-11-14T22:13:20:250Z\"]]";
}

// The client "Anna" at `user`, joined at `joined`, as an attending program keeps him.
inline std::string keptClientEntry(std::string const& user, std::string const& joined)
{
    return "[[\"1.0\",[\"1.1\",\"" + user
        + "\",\"Computer~pc1\",\"CompanyAccount~A1\",\"LoggedOnUser\",\"\",\"Anna\",\"Levelable_by_Myself\",1,"
          "\"Follow_Supporter\",\"u\",\"anna\"],\""
        + joined + "\",\"JoinByClientVeryFirstTime\",\"UnknownLeaveReason\"]]";
}

} // namespace application::test
