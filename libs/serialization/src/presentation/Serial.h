// sl::PriorityLevel and sl::Serial: the nine priority levels of packaged messages, their grouping
// into QoS classes, and the table that moves a level up or down within its class. The bindings
// are built on first use; the matrix is filled once by the library's initialisation, before any
// shift is asked for, and only read afterwards (any thread).
#pragma once

#include <cstdint>

namespace sl {

enum PriorityLevel : int32_t {
    PRIORITY_LEVEL_0 = 0,
    PRIORITY_LEVEL_1,
    PRIORITY_LEVEL_2,
    PRIORITY_LEVEL_3,
    PRIORITY_LEVEL_4,
    PRIORITY_LEVEL_5,
    PRIORITY_LEVEL_6,
    PRIORITY_LEVEL_7,
    PRIORITY_LEVEL_8,
};

class Serial {
public:
    static constexpr int cLevelCount = 9;

    struct QoSBinding {
        int32_t mQoSClass;
        int32_t mValue;
        bool mFlag;
    };

    // One binding per level, in level order.
    static QoSBinding const* GetQoSBindings();
    static void InitPriorityMatrix();
    // The level reached from `level` (0 to 8) towards level + delta within the level's QoS class.
    static PriorityLevel ShiftPriorityLevel(PriorityLevel level, int delta);

    static int32_t priorityMatrix[cLevelCount][cLevelCount];
};

} // namespace sl
