#pragma once

#include "platform/LoginItems.h"

namespace zenspan {

// A login item held in memory; registering and unregistering can be made to fail.
class FakeLoginItems : public LoginItems {
public:
    Status mainAppStatus() const override { return m_status; }
    void registerMainApp() override;
    void unregisterMainApp() override;

    void setStatus(Status status) { m_status = status; }
    // The next calls throw LoginItemsError with this text (none: they succeed).
    void setError(QString description) { m_error = std::move(description); }

    int registerCount() const { return m_registers; }
    int unregisterCount() const { return m_unregisters; }

private:
    Status m_status = Status::NotRegistered;
    QString m_error;
    int m_registers = 0;
    int m_unregisters = 0;
};

} // namespace zenspan
