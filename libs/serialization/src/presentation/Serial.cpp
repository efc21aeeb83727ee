#include "presentation/Serial.h"

#include <algorithm>

namespace sl {

int32_t Serial::priorityMatrix[cLevelCount][cLevelCount] = {};

Serial::QoSBinding const* Serial::GetQoSBindings()
{
    static QoSBinding const bindings[cLevelCount] = {
        { 0, 13, true },
        { 1, 13, true },
        { 2, 13, true },
        { 2, 128, true },
        { 2, 26, true },
        { 1, 64, true },
        { 1, 64, true },
        { 3, 64, true },
        { 3, 128, true },
    };
    return bindings;
}

void Serial::InitPriorityMatrix()
{
    QoSBinding const* bindings = GetQoSBindings();
    for (int level = 0; level < cLevelCount; ++level) {
        int32_t qosClass = bindings[level].mQoSClass;
        for (int target = 0; target < cLevelCount; ++target) {
            int distance = target - level;
            int step = distance > 0 ? 1 : -1;
            int entry = level;
            for (int l = level + step; distance != 0 && l >= 0 && l < cLevelCount; l += step) {
                if (bindings[l].mQoSClass != qosClass)
                    continue;
                entry = l;
                distance -= step;
            }
            priorityMatrix[level][target] = entry;
        }
    }
}

PriorityLevel Serial::ShiftPriorityLevel(PriorityLevel level, int delta)
{
    int target = std::clamp(static_cast<int>(level) + delta, 0, cLevelCount - 1);
    return static_cast<PriorityLevel>(priorityMatrix[level][target]);
}

} // namespace sl
