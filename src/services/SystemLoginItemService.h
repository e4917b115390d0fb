#pragma once

#include "services/LoginItemService.h"

namespace zenspan {

class LoginItems;

// The login item service over the platform's login items.
class SystemLoginItemService final : public LoginItemService {
public:
    explicit SystemLoginItemService(LoginItems& loginItems);

    bool isEnabled() const override;
    bool requiresApproval() const override;
    void setEnabled(bool enabled) override;

private:
    LoginItems* m_loginItems;
};

} // namespace zenspan
