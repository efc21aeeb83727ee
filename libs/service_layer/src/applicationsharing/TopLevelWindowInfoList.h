// service::TopLevelWindowInfoList: the process-wide list of this computer's top-level windows, a
// singleton of the type OnlyOneWindowTLWIL (the whole display as one window) made on demand by
// GetDynamicSingleton and destroyed by Delete, which the service layer's last release calls. Only
// the list's life is here so far; its window operations come with the shared desktop's capture side.
// Both statics serialise on the singleton's recursive lock, so any thread may call them.
#pragma once

#include "policies/Singleton.h"

namespace service {

class TopLevelWindowInfoList {
public:
    virtual ~TopLevelWindowInfoList() = default;

    // The singleton, made when there is none.
    static TopLevelWindowInfoList* GetDynamicSingleton();
    // Under the singleton lock: destroys the list GetDynamicSingleton made and forgets any list
    // registered as the singleton; nothing when none exists. A list made otherwise belongs to
    // whoever made it and is not destroyed here.
    static void Delete();

protected:
    TopLevelWindowInfoList() = default;
};

class OnlyOneWindowTLWIL : public TopLevelWindowInfoList, public hx::ISingleton<OnlyOneWindowTLWIL> { };

} // namespace service
