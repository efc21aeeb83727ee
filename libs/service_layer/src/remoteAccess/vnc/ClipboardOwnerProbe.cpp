/*
 * Asks the owner of the X CLIPBOARD selection to convert it to TARGETS and waits for the resulting
 * SelectionNotify until a deadline. The request goes out from a 1x1 input-only window on a private
 * xcb connection, and that window's id picks out the answer among the incoming events. The content
 * of the answer does not matter, so an owner that refuses the conversion counts as answering too.
 */
#include "remoteAccess/vnc/ClipboardOwnerProbe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>

namespace service {

namespace {

xcb_atom_t probeAtom(xcb_connection_t* connection, char const* name)
{
    xcb_intern_atom_reply_t* const reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t const atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether a SelectionNotify for `window` came before `deadline`.
bool probeAwaitsNotify(
    xcb_connection_t* connection, xcb_window_t window, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        while (xcb_generic_event_t* const event = xcb_poll_for_event(connection)) {
            // Events sent by another client, as selection answers are, carry the top bit in
            // response_type; the mask drops it, so 0x9f becomes 31, XCB_SELECTION_NOTIFY.
            bool const answered = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY
                && reinterpret_cast<xcb_selection_notify_event_t*>(event)->requestor == window;
            std::free(event);
            if (answered)
                return true;
        }
        // A null event means either an empty queue or a broken connection; without this check a
        // broken one would keep the loop turning until the deadline.
        if (xcb_connection_has_error(connection))
            return false;
        // Recomputed each round, so unrelated events cannot extend the wait; a remainder below 1
        // ms truncates to 0 and ends it.
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                  .count();
        if (left <= 0)
            return false;
        pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
        poll(&descriptor, 1, int(left));
    }
}

} // namespace

bool clipboardOwnerAnswers(unsigned timeoutMs)
{
    if (!std::getenv("DISPLAY"))
        return true;
    // Taken before connecting, so the time spent on setup counts against the wait for the answer.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int screenNumber = 0;
    // xcb_connect returns an object even on failure, so it is released on every return; closing it
    // also destroys the window.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> const connection(
        xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
    // A display that cannot be reached here cannot be reached by Qt either: its read ends at once.
    if (xcb_connection_has_error(connection.get()))
        return true;
    xcb_connection_t* const x = connection.get();
    xcb_atom_t const clipboard = probeAtom(x, "CLIPBOARD");
    xcb_atom_t const targets = probeAtom(x, "TARGETS");
    xcb_atom_t const property = probeAtom(x, "HX_CLIPBOARD_PROBE");
    xcb_get_selection_owner_reply_t* const owner
        = xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, clipboard), nullptr);
    bool const owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    if (!owned)
        return true;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    for (int skip = 0; skip < screenNumber && screens.rem > 0; ++skip)
        xcb_screen_next(&screens);
    xcb_window_t const window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(x, window, clipboard, targets, property, XCB_CURRENT_TIME);
    // xcb buffers requests and polling for events does not send them, so without this the owner
    // would not be asked.
    xcb_flush(x);
    return probeAwaitsNotify(x, window, deadline);
}

} // namespace service
