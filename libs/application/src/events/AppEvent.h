// The application events: AbstractAppEvent is the base of every event on the event bus, a QEvent
// whose type is its AppEventName; AppEvent<E, A1..A4> is the one concrete class, the id and up to
// four payload values held by value (a SmartPtr payload shares its domain object). A slot that an
// id does not use has the type EmptyClass. Each id is posted with one payload form; a receiver
// casts to that form, nothing checks it.
//
// Events travel as std::shared_ptr: every holder (a queued emission, each endpoint's history)
// keeps the event and its payload alive. Only the state machine copies them, with clone().
// Made, read and dropped on the main thread, as the bus is.
#pragma once

#include "events/AppEventName.h"

#include <QEvent>

#include <memory>
#include <type_traits>

namespace application {

class AbstractAppEvent : public QEvent {
public:
    explicit AbstractAppEvent(QEvent::Type type)
        : QEvent(type)
    {
    }
    ~AbstractAppEvent() override;

    // A new heap copy of the same concrete event, id and payload; owned by the caller.
    AbstractAppEvent* clone() const override = 0;

protected:
    AbstractAppEvent(AbstractAppEvent const&) = default;
};

using AppEventPtr = std::shared_ptr<AbstractAppEvent>;

// The filler of a payload slot an id does not use.
struct EmptyClass { };

template <class T> inline constexpr int cPayloadSlot = std::is_same_v<T, EmptyClass> ? 0 : 1;

template <AppEventName E, class A1 = EmptyClass, class A2 = EmptyClass, class A3 = EmptyClass, class A4 = EmptyClass>
class AppEvent final : public AbstractAppEvent {
public:
    static constexpr AppEventName cId = E;
    static constexpr int cUsedSlots = cPayloadSlot<A1> + cPayloadSlot<A2> + cPayloadSlot<A3> + cPayloadSlot<A4>;

    AppEvent()
        : AbstractAppEvent(QEvent::Type(E))
    {
    }

    // One argument per used slot, in slot order.
    static std::shared_ptr<AppEvent> create() requires(cUsedSlots == 0) { return std::make_shared<AppEvent>(); }
    static std::shared_ptr<AppEvent> create(A1 const& value1) requires(cUsedSlots == 1) { return create1(value1); }
    static std::shared_ptr<AppEvent> create(A1 const& value1, A2 const& value2) requires(cUsedSlots == 2)
    {
        auto event = create1(value1);
        event->mValue2 = value2;
        return event;
    }
    static std::shared_ptr<AppEvent> create(A1 const& value1, A2 const& value2, A3 const& value3) requires(
        cUsedSlots == 3)
    {
        auto event = create1(value1);
        event->mValue2 = value2;
        event->mValue3 = value3;
        return event;
    }
    static std::shared_ptr<AppEvent> create(
        A1 const& value1, A2 const& value2, A3 const& value3, A4 const& value4) requires(cUsedSlots == 4)
    {
        auto event = create1(value1);
        event->mValue2 = value2;
        event->mValue3 = value3;
        event->mValue4 = value4;
        return event;
    }

    AppEvent* clone() const override { return new AppEvent(*this); }

    A1 mValue1 {};
    A2 mValue2 {};
    A3 mValue3 {};
    A4 mValue4 {};

private:
    AppEvent(AppEvent const&) = default;

    static std::shared_ptr<AppEvent> create1(A1 const& value1)
    {
        auto event = std::make_shared<AppEvent>();
        event->mValue1 = value1;
        return event;
    }
};

} // namespace application
