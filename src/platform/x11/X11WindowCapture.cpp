/*
 * Takes pictures of single windows over an X connection of its own, opened at the first grab and
 * kept for later ones. A grab finds the window's top-level ancestor, reads its state in one batch
 * and then picks a source: the off-screen pixmap under a compositing manager, the screen if the
 * window is uncovered, or a temporary redirection through Composite. Pixels from each source pass
 * through readArea() and toImage(). The public methods hold m_mutex around the connection and
 * lastPath, and capture() scales the result after the lock is released.
 */
#include "platform/x11/X11WindowCapture.h"

#include "support/Clock.h"

#include <QSysInfo>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <xcb/composite.h>
#include <xcb/xcb.h>

namespace zenspan {

namespace {

template <typename T>
struct FreeDeleter {
    // xcb allocates its replies and errors with malloc, so they need free() and not delete.
    void operator()(T* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Windows nest a few levels deep at most (client, frame); a deeper chain is not a window tree
// worth following.
constexpr int kMaxAncestors = 32;

} // namespace

// Does no locking of its own: grab() and lastPath of the outer class take the mutex before they
// touch it.
struct X11WindowCapture::Impl {
    Clock& clock;
    QByteArray displayName;
    Options options;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
    bool hasComposite = false;
    xcb_atom_t wmState = XCB_ATOM_NONE;
    xcb_atom_t compositingManager = XCB_ATOM_NONE; // _NET_WM_CM_Sn of the screen
    Path lastPath = Path::none;

    Impl(Clock& c, QByteArray name, Options o) : clock(c), displayName(std::move(name)), options(o) {}
    ~Impl() { disconnect(); }

    // Back to the state before the first connection. The atoms may stay, since ensureConnected()
    // sets them again before they are used.
    void disconnect() {
        if (conn)
            xcb_disconnect(conn);
        conn = nullptr;
        root = XCB_WINDOW_NONE;
        hasComposite = false;
    }

    bool ensureConnected() {
        // An xcb connection that has failed doesn't recover, so it is closed and a new one opened.
        if (conn && !xcb_connection_has_error(conn))
            return true;
        disconnect();
        int screenNumber = 0;
        // A null name makes xcb use the DISPLAY environment variable. The screen number comes from
        // the same name: ":0.1" gives 1.
        conn = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
        // xcb_connect() returns an object even when it fails, and that object must be released
        // too.
        if (!conn || xcb_connection_has_error(conn)) {
            disconnect();
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
        // xcb has no access by index, so the iterator is stepped forward; screen 1 takes one step.
        for (int i = 0; it.rem && i < screenNumber; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            disconnect();
            return false;
        }
        root = it.data->root;
        const QByteArray cmName = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
        // Both requests go out before either answer is awaited, which costs one round trip instead
        // of two.
        const auto stateCookie = xcb_intern_atom(conn, 0, 8, "WM_STATE");
        const auto cmCookie = xcb_intern_atom(conn, 0, quint16(cmName.size()), cmName.constData());
        Reply<xcb_intern_atom_reply_t> stateAtom(xcb_intern_atom_reply(conn, stateCookie, nullptr));
        Reply<xcb_intern_atom_reply_t> cmAtom(xcb_intern_atom_reply(conn, cmCookie, nullptr));
        wmState = stateAtom ? stateAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
        compositingManager = cmAtom ? cmAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn, &xcb_composite_id);
        if (ext && ext->present) {
            // NameWindowPixmap needs version 0.2.
            Reply<xcb_composite_query_version_reply_t> version(
                xcb_composite_query_version_reply(conn, xcb_composite_query_version(conn, 0, 4), nullptr));
            hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
        }
        return true;
    }

    // Drops whatever arrived (errors of unchecked requests): nobody reads this connection's
    // events.
    void drainEvents() {
        // Without this the queue would keep growing over the life of the connection.
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn))
            std::free(e);
    }

    // The window's ancestor that is a child of the root (its frame when a window manager
    // reparented it); none when the window is gone.
    std::optional<xcb_window_t> topLevel(xcb_window_t window) {
        xcb_window_t current = window;
        for (int depth = 0; depth < kMaxAncestors; ++depth) {
            // One step up per round trip. For a client in a frame that is a child of the root, the
            // first pass moves to the frame and the second finds the root as its parent and
            // returns the frame.
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, current), nullptr));
            if (!tree)
                return std::nullopt;
            // The root itself has no parent and ends here at once, so asking for it gives none.
            if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
                return current == root ? std::nullopt : std::optional(current);
            current = tree->parent;
        }
        // Reached only when kMaxAncestors steps haven't led to the root.
        return std::nullopt;
    }

    // Whether a mapped, drawing sibling above `top` overlaps `area` (root coordinates).
    bool isCovered(xcb_window_t top, const QRect& area) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
        // In doubt the window counts as covered, so that a screen area that may show something
        // else isn't taken for its picture. The same holds below when `top` is no longer among the
        // children.
        if (!tree)
            return true;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        int index = -1;
        for (int i = 0; i < count; ++i) {
            if (children[i] == top) {
                index = i;
                break;
            }
        }
        if (index < 0)
            return true;
        // Children come bottom to top: everything after `top` lies above it. Ask for all of
        // them first, then collect the answers.
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_geometry_cookie_t> geometries;
        for (int i = index + 1; i < count; ++i) {
            attributes.push_back(xcb_get_window_attributes(conn, children[i]));
            geometries.push_back(xcb_get_geometry(conn, children[i]));
        }
        bool covered = false;
        for (size_t i = 0; i < attributes.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(conn, attributes[i], nullptr));
            Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(conn, geometries[i], nullptr));
            // Tested only after both answers were fetched: replies left unclaimed would stay in
            // the connection. A sibling without an answer has probably been destroyed in the
            // meantime and can't cover anything.
            if (covered || !attr || !geo)
                continue;
            // Unmapped windows and input-only ones show no pixels.
            if (attr->map_state != XCB_MAP_STATE_VIEWABLE || attr->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
                continue;
            // X gives the position of the border's outer corner but the size without the border. A
            // width of 100 with a border of 2 covers 104 pixels.
            const QRect sibling(geo->x, geo->y, geo->width + 2 * geo->border_width, geo->height + 2 * geo->border_width);
            covered = sibling.intersects(area);
        }
        return covered;
    }

    // ZPixmap data of depth 24 or 32 at 32 bits per pixel, as a QImage; null otherwise.
    QImage toImage(const xcb_get_image_reply_t* reply, int width, int height) {
        const xcb_setup_t* setup = xcb_get_setup(conn);
        // The rows are copied unchanged into 32-bit pixels, which fits only if server and client
        // both have the low byte first.
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            return {};
        int bpp = 0, pad = 0;
        for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
            // Depth and storage size differ: pixels of depth 24 commonly take 32 bits. The
            // server's format list says how they are stored and how rows are padded.
            if (f.data->depth == reply->depth) {
                bpp = f.data->bits_per_pixel;
                pad = f.data->scanline_pad;
            }
        }
        if (bpp != 32 || (reply->depth != 24 && reply->depth != 32) || pad <= 0 || pad % 8)
            return {};
        // Rows are rounded up to a multiple of `pad` bits. At 32 bits a pixel, a width of 5 is 160
        // bits: with a pad of 32 the row takes 20 bytes, with 64 it takes 24.
        const qsizetype stride = ((qsizetype(width) * bpp + pad - 1) / pad) * (pad / 8);
        const qsizetype length = xcb_get_image_data_length(reply);
        // Checked before the copy, so that a reply shorter than the size calls for is never read
        // past its end.
        if (width <= 0 || height <= 0 || length < stride * height)
            return {};
        const uchar* data = xcb_get_image_data(reply);
        const QImage::Format format = reply->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        QImage image(width, height, format);
        if (image.isNull())
            return {};
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
            // Copied row by row because the image's own row length may differ from `stride`. Only
            // the pixels are taken, not the padding.
            std::memcpy(line, data + stride * y, size_t(width) * 4);
            if (reply->depth == 24) {
                // The pad byte is undefined; RGB32 wants it opaque.
                for (int x = 0; x < width; ++x)
                    line[x] |= 0xff000000u;
            }
        }
        return image;
    }

    // The area must lie within the drawable, or the server refuses the request and the result is a
    // null image. Callers therefore pass a clipped area, or one measured from the pixmap itself.
    // The last argument selects all planes.
    QImage readArea(xcb_drawable_t drawable, const QRect& area) {
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, qint16(area.x()), qint16(area.y()),
                          quint16(area.width()), quint16(area.height()), ~0u),
            nullptr));
        return reply ? toImage(reply.get(), area.width(), area.height()) : QImage();
    }

    // The window's off-screen pixmap, read once.
    QImage readWindowPixmap(xcb_window_t top) {
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        Reply<xcb_generic_error_t> error(
            xcb_request_check(conn, xcb_composite_name_window_pixmap_checked(conn, top, pixmap)));
        // After a refusal the id names no pixmap, so there is nothing to free.
        if (error)
            return {};
        QImage image;
        // The size is asked of the pixmap and not of the window, which may have been resized
        // since.
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, pixmap), nullptr));
        if (geo)
            image = readArea(pixmap, QRect(0, 0, geo->width, geo->height));
        // Frees only this name for the pixmap; the window goes on using it. A name is made for
        // each reading because a resized window gets another pixmap.
        xcb_free_pixmap(conn, pixmap);
        return image;
    }

    // Reads a window that the screen doesn't show in full. If the redirection succeeds, it lasts
    // only for this call, and the calling thread is blocked while the client repaints.
    QImage fromComposite(xcb_window_t top) {
        Reply<xcb_generic_error_t> error(xcb_request_check(
            conn, xcb_composite_redirect_window_checked(conn, top, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
        // Refused when a compositing manager redirects it already: it has a pixmap then.
        const bool redirected = !error;
        QImage image;
        if (!redirected) {
            image = readWindowPixmap(top);
        } else {
            // The pixmap is new: give the client time to repaint into it, and look until two
            // looks agree or the limit has passed.
            std::chrono::milliseconds waited = options.firstRepaint;
            clock.blockFor(options.firstRepaint);
            image = readWindowPixmap(top);
            // With a first wait of 50 ms, steps of 30 and a limit of 100, the looks come at 50, 80
            // and 110 ms: the limit is tested before a step, so the last look may come up to one
            // step late.
            while (!image.isNull() && waited < options.repaintLimit) {
                clock.blockFor(options.repaintStep);
                waited += options.repaintStep;
                QImage next = readWindowPixmap(top);
                // A failed look, as when the window has just closed, leaves the earlier picture in
                // place.
                if (next.isNull() || next == image)
                    break;
                image = std::move(next);
            }
            // Undoes the redirection above and must name the same mode. The flush sends it now;
            // otherwise the window would stay redirected until something else is sent.
            xcb_composite_unredirect_window(conn, top, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
            xcb_flush(conn);
        }
        return image;
    }

    QImage grab(xcb_window_t window) {
        lastPath = Path::none;
        if (window == XCB_WINDOW_NONE || !ensureConnected())
            return {};
        QImage image;
        if (const auto top = topLevel(window)) {
            // Five independent questions are sent together and then answered in one round trip.
            // WM_STATE is asked of the window itself, because the window manager sets it on the
            // client and not on the frame.
            const auto attrCookie = xcb_get_window_attributes(conn, *top);
            const auto geoCookie = xcb_get_geometry(conn, *top);
            const auto screenCookie = xcb_get_geometry(conn, root);
            const auto stateCookie = xcb_get_property(conn, 0, window, wmState, wmState, 0, 1);
            const auto cmCookie = xcb_get_selection_owner(conn, compositingManager);
            Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(conn, attrCookie, nullptr));
            Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(conn, geoCookie, nullptr));
            Reply<xcb_get_geometry_reply_t> screen(xcb_get_geometry_reply(conn, screenCookie, nullptr));
            Reply<xcb_get_property_reply_t> state(xcb_get_property_reply(conn, stateCookie, nullptr));
            Reply<xcb_get_selection_owner_reply_t> cm(xcb_get_selection_owner_reply(conn, cmCookie, nullptr));
            // A compositing window manager (Mutter) may keep a minimized window mapped and
            // merely not draw it.
            const bool iconic = state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4
                                && *static_cast<const quint32*>(xcb_get_property_value(state.get())) == 3;
            // A window that is gone, minimized, unmapped or input-only has no picture, and the
            // image stays null.
            if (attr && geo && screen && !iconic && attr->map_state == XCB_MAP_STATE_VIEWABLE
                && attr->_class != XCB_WINDOW_CLASS_INPUT_ONLY) {
                const QRect area(geo->x, geo->y, geo->width + 2 * geo->border_width,
                                 geo->height + 2 * geo->border_width);
                const QRect screenArea(0, 0, screen->width, screen->height);
                const bool whollyOnScreen = screenArea.contains(area);
                // Under a compositing manager every window is drawn off screen already, and
                // the screen lags behind that (a window just mapped or restored is painted a
                // moment later, or is still being animated): its own pixmap is the picture
                // then. (Not one it stopped redirecting, as some do for a full-screen window.)
                if (hasComposite && cm && cm->owner != XCB_WINDOW_NONE)
                    image = readWindowPixmap(*top);
                // From here the sources are tried in order of cost: the pixmap just read, then the
                // screen, then the redirection with its waiting.
                if (!image.isNull()) {
                    lastPath = Path::composite;
                } else if (whollyOnScreen && !isCovered(*top, area)) {
                    // Reading the root yields whatever is displayed there, hence the two
                    // conditions: no part off screen and nothing above it.
                    image = readArea(root, area);
                    lastPath = Path::screen;
                } else if (hasComposite) {
                    image = fromComposite(*top);
                    lastPath = Path::composite;
                } else if (const QRect visible = area.intersected(screenArea); !visible.isEmpty()) {
                    // Without Composite, what the screen shows of it is the best there is.
                    image = readArea(root, visible);
                    // The image is only as large as the visible part: a window 200 wide at x -50
                    // gives 150 pixels. capture() stretches that to the size asked for.
                    lastPath = Path::screen;
                }
            }
        }
        drainEvents();
        if (xcb_connection_has_error(conn))
            disconnect();
        // The path was set when a source was chosen, before it was known whether the reading
        // worked.
        if (image.isNull())
            lastPath = Path::none;
        return image;
    }
};

X11WindowCapture::X11WindowCapture(Clock& clock, QByteArray displayName)
    : X11WindowCapture(clock, std::move(displayName), Options()) {}

// Only stores its settings. No connection is made here, so an unreachable display shows up as null
// images from grab().
X11WindowCapture::X11WindowCapture(Clock& clock, QByteArray displayName, Options options)
    : d(std::make_unique<Impl>(clock, std::move(displayName), options)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
X11WindowCapture::~X11WindowCapture() = default;

QImage X11WindowCapture::grab(WindowNumber window) {
    // Held for the whole grab, including the waits for a repaint, so calls from other threads
    // queue up behind it.
    std::lock_guard lock(m_mutex);
    // X window ids have 32 bits. Without the test a larger number would be cut down to another
    // window's id: 0x100000001 would become 1.
    if (window > 0xffffffffu)
        return {};
    return d->grab(xcb_window_t(window));
}

QImage X11WindowCapture::capture(WindowNumber window, QSize pixelSize) {
    // Tested first, so that an empty size costs no requests to the server.
    if (pixelSize.isEmpty())
        return {};
    const QImage image = grab(window);
    if (image.isNull())
        return {};
    // Fills the size exactly, even if that distorts the picture.
    return image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Tells of the latest grab by whichever thread made it; with several callers it need not be one's
// own.
X11WindowCapture::Path X11WindowCapture::lastPath() const {
    std::lock_guard lock(m_mutex);
    return d->lastPath;
}

X11WindowServer::CaptureFunction X11WindowCapture::function(std::shared_ptr<X11WindowCapture> capture) {
    // The function holds a share of the capture object, which therefore lives at least as long as
    // the function or a copy of it.
    return [capture](WindowNumber window, QSize pixelSize) { return capture->capture(window, pixelSize); };
}

} // namespace zenspan
