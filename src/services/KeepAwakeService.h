#pragma once

namespace zenspan {

// Holds the displays awake while the active workspace uses a display other than the main one.
// Only the display watcher switches it.
class KeepAwakeService {
public:
    virtual ~KeepAwakeService() = default;
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
};

} // namespace zenspan
