/*
 * Opens a short-lived xcb connection for each call, either to read where a window is or to set its
 * strut property. connectTo gives a null pointer when the connection fails, and the Disconnect
 * deleter closes the connection on every return path. serverGeometry takes the size from a
 * geometry reply and the origin by translating the window's (0,0) into the root window.
 * reserveBottomStrip interns the atom, then waits on a checked property change so that its result
 * reflects the server's answer.
 */
#include "x_server_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

Connection connectTo(const QByteArray& display) {
    Connection connection(xcb_connect(display.constData(), nullptr));
    // xcb_connect hands back a connection object even when connecting fails, so the error must be
    // checked; reset still passes it to xcb_disconnect.
    if (connection && xcb_connection_has_error(connection.get()))
        connection.reset();
    return connection;
}

} // namespace

QRect serverGeometry(const QByteArray& display, WId window) {
    const Connection connection = connectTo(display);
    if (!connection)
        return QRect();
    xcb_connection_t* c = connection.get();
    const auto id = static_cast<xcb_window_t>(window);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry)
        return QRect();
    const xcb_window_t root = geometry->root;
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    // The geometry reply gives a position relative to the parent window, which may be a window
    // manager frame, so the origin is found by translating (0,0) into root coordinates instead.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!origin)
        return QRect();
    const QPoint topLeft(origin->dst_x, origin->dst_y);
    std::free(origin);
    return QRect(topLeft, size);
}

bool reserveBottomStrip(const QByteArray& display, WId window, int height) {
    const Connection connection = connectTo(display);
    if (!connection)
        return false;
    xcb_connection_t* c = connection.get();
    const char name[] = "_NET_WM_STRUT";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom)
        return false;
    // The four values are left, right, top and bottom in that order, so only the bottom strip is
    // reserved.
    const uint32_t strut[4] = {0, 0, 0, static_cast<uint32_t>(height)}; // left, right, top, bottom
    const xcb_void_cookie_t done =
        xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                                    atom->atom, XCB_ATOM_CARDINAL, 32, 4, strut);
    std::free(atom);
    // xcb_request_check blocks until the server has handled the checked request and reports
    // whether it raised an error.
    xcb_generic_error_t* error = xcb_request_check(c, done);
    std::free(error);
    return error == nullptr;
}
