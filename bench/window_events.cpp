// The window system's own account of when windows appear and go: prints a
// line for every top-level window mapped or unmapped on the display, as the
// X server reports it, stamped when the report arrives. A driver waits on
// these lines instead of asking again and again whether a window is there.
//   arcavo_window_events
// Prints "ready" once it listens, then one line per event:
//   map|unmap WINDOW SECONDS.MICROSECONDS   (WINDOW as xdotool numbers it;
//                                            the time as bash's EPOCHREALTIME)
#include <xcb/xcb.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

void Print(const char* what, xcb_window_t window) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::printf("%s %u %lld.%06ld\n", what, window, static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    std::fflush(stdout);
}

}  // namespace

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "arcavo_window_events: cannot connect to the display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Without a window manager every top-level window, a drop-down list's
    // and a menu's too, is a child of the root: its map and unmap come here.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    // A round trip: once it is back, no event can be missed.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: Print("map", reinterpret_cast<xcb_map_notify_event_t*>(event)->window); break;
        case XCB_UNMAP_NOTIFY: Print("unmap", reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window); break;
        default: break;
        }
    }
    xcb_disconnect(connection);
    return 0;
}
