// Reflected classes shared by the tests: value classes with properties of every kind, and remote
// classes with roles, methods and creation functions.
#pragma once

#include "Reflection.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/IProperty.h"
#include "time/DateTime.h"

#include <deque>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_classes {

enum class Colour { Red = 1, Blue = 7, Far = -3 };

class Inner : public sl::IProperty {
    SL_VALUE_REFLECTION(Inner, sl::IProperty)

public:
    int mNumber = 0;
    std::string mText;
};

class Outer : public Inner {
    SL_VALUE_REFLECTION(Outer, Inner)

public:
    bool mFlag = false;
    Colour mColour = Colour::Red;
    std::vector<Inner> mInners;
    SmartPtr<Inner> mShared;
    int const mConstant = 5;
    int const* mConstPointer = nullptr;
    static inline std::string gStatic = "static";
    static inline std::string const gConstStatic = "const static";
};

// A value class that refers to itself: its set-up asks for its own description.
class Tree : public sl::IProperty {
    SL_VALUE_REFLECTION(Tree, sl::IProperty)

public:
    int mValue = 0;
    std::vector<Tree> mChildren;
    SmartPtr<Tree> mNext;
};

// A remote class: roles server and client, one method per argument shape.
class Remote : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Remote, sl::IExternizable)

public:
    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    void setPair(std::string const& text, int number)
    {
        mText = text;
        mNumber = number;
    }
    void setNothing() { ++mCalls; }
    void setInner(Inner inner) { mNumber = inner.mNumber; }

    std::string mText;
    int mNumber = 0;
    int mCalls = 0;
};

// A remote class that cannot be created.
class AbstractRemote : public sl::IExternizable {
    SL_REMOTE_REFLECTION(AbstractRemote, sl::IExternizable)

public:
    virtual void pure() = 0;
};

// A proxy-role class for creation by suffixed names.
class Node : public sl::IExternizable {
    SL_REMOTE_REFLECTION(Node, sl::IExternizable)

public:
    void serialize(sl::Message& message) const override;
    sl::ISerializable* deserialize(sl::Message& message) override;

    int mValue = 0;
};

} // namespace test_classes
