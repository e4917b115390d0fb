#include "widgets/WindowImage.h"

#include <QBackingStore>
#include <QImage>
#include <QThreadPool>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

// Older system headers lack it; older kernels refuse it, and the first paint then takes the pages
// as before.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace zenspan {

void prepareWindowImage(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    QBackingStore* store = window->backingStore();
    // Only a window's first image: one that replaces an image drawn before would have the repaint
    // that follows a change of size draw only what changed into it.
    if (!store || !store->size().isEmpty() || window->size().isEmpty())
        return;
    // The image the first paint would make: the paint finds it of the window's size and keeps it.
    store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const quintptr begin = quintptr(image->constBits()) & ~(page - 1);
    const quintptr end = quintptr(image->constBits()) + quintptr(image->sizeInBytes());
    // Pages only, no pixel read or written: the paint may start at any time (it then takes the
    // pages not provided yet itself), and for an image let go meanwhile the call does nothing
    // (or provides memory that is of no use).
    QThreadPool::globalInstance()->start(
        [begin, end] { madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE); });
}

} // namespace zenspan
