#include "clipboard/Job.h"

namespace service {

void Job::setListener(IJobEvent* listener)
{
    hx::threading::ScopedLock lock(this);
    mListener = listener;
}

Job::IJobEvent* Job::listener() const
{
    hx::threading::ScopedLock lock(this);
    return mListener;
}

} // namespace service
